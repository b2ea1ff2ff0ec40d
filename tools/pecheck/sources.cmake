set(KYT_PECHECK_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KYT_PECHECK_SOURCES
  ${KYT_PECHECK_DIR}/driver_check.cpp
  ${KYT_PECHECK_DIR}/pe_checksum.cpp
  ${KYT_PECHECK_DIR}/pe_image.cpp
  ${KYT_PECHECK_DIR}/pe_imports.cpp)
set(KYT_PECHECK_MAIN ${KYT_PECHECK_DIR}/main.cpp)
