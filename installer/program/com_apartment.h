// COM for the window's thread (the shell's folder chooser and links need it on Windows;
// the host machine has no COM, so there it always succeeds).
#pragma once

namespace kyt::installer {

class ComApartment {
  public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool Initialised() const { return initialised_; }

  private:
    bool initialised_ = false;
};

}  // namespace kyt::installer
