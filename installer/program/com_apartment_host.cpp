/*
 * Reports success without any work, so RunSetupProgram goes on to the skin.
 */
#include "installer/program/com_apartment.h"

namespace kyt::installer {

ComApartment::ComApartment() : initialised_(true) {}

ComApartment::~ComApartment() = default;

}  // namespace kyt::installer
