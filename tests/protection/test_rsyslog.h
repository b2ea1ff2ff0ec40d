// A real rsyslogd of the test's own: its configuration, work folder, pid file and socket
// in a folder of the test, started in the foreground as the test's child (so it ends with
// the test even when the test dies) and stopped by the destructor whatever happened.
// What program "KytGuard" sends lands in two files: raw.log, one line per message
// ("FACILITY.SEVERITY PROGRAM MESSAGE"), and fields.log, the message's JSON as rsyslog's
// own mmjsonparse takes it apart ("EVENT VERDICT PID PATH ACCOUNT").
#pragma once

#include <sys/types.h>

#include <string>

namespace kyt::protection::testing {

class TestRsyslog {
  public:
    explicit TestRsyslog(std::string folder);
    ~TestRsyslog();
    TestRsyslog(const TestRsyslog&) = delete;
    TestRsyslog& operator=(const TestRsyslog&) = delete;

    // Starts it and waits (10 s at most) for its socket; false with the reason in error().
    bool Start();
    void Stop();

    std::string SocketPath() const { return folder_ + "/log.sock"; }
    std::string Raw() const;
    std::string Fields() const;
    const std::string& error() const { return error_; }

  private:
    std::string folder_;
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace kyt::protection::testing
