# kyt_warnings: the project's warning set; every target links it.
add_library(kyt_warnings INTERFACE)
target_compile_options(kyt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
  $<$<BOOL:${KYT_WERROR}>:-Werror>)
