/*
 * Ties CoInitialize and CoUninitialize to the object's lifetime, on the thread that creates it.
 */
#include <objbase.h>

#include "installer/program/com_apartment.h"

namespace kyt::installer {

ComApartment::ComApartment() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}

ComApartment::~ComApartment() {
    // A failed CoInitialize must not be balanced.
    if (initialised_) {
        CoUninitialize();
    }
}

}  // namespace kyt::installer
