// KytGdSvc.exe: the protection service. It takes no arguments.
#include "service/service_host.h"

int main() {
    return kyt::RunServiceProgram();
}
