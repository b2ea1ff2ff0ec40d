// A /dev/log of the test's own: the calling process (and every process it starts from
// then on) moves into a mount namespace of its own whose /dev is the real one under an
// overlay, where /dev/log names a socket the test chose. So syslog(3) in the service
// reaches the test's rsyslogd by the very path it uses on any Linux server, and nothing
// of the machine's own /dev or system log is touched. Needs root (CAP_SYS_ADMIN).
#pragma once

#include <string>

namespace kyt::protection::testing {

class PrivateDevLog {
  public:
    // `folder` holds the overlay's layers; it must exist and stay until the destructor.
    PrivateDevLog(const std::string& folder, const std::string& socketPath);
    ~PrivateDevLog();
    PrivateDevLog(const PrivateDevLog&) = delete;
    PrivateDevLog& operator=(const PrivateDevLog&) = delete;

    // Empty when /dev/log is the socket now; else what failed, with its errno text.
    const std::string& error() const { return error_; }
    // Whether it failed because "/" is no mount point (a chroot), where it cannot work.
    bool rootIsNoMount() const { return rootIsNoMount_; }

  private:
    bool MakeRootPrivate();
    bool Step(bool ok, const std::string& what);

    std::string folder_;
    bool overlaid_ = false;
    bool rootIsNoMount_ = false;
    std::string error_;
};

}  // namespace kyt::protection::testing
