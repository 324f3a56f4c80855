# fuzz_<name>.cpp with the extra sources it needs:
#   ostrevane_fuzzer(<name> <sources...>)
function(ostrevane_fuzzer name)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${name}.cpp ${ARGN})
  target_link_libraries(fuzz_${name} PRIVATE fuzz_common Iconv::Iconv)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

ostrevane_fuzzer(script_lines)
ostrevane_fuzzer(lzss ${SRC}/archive/Lzss.cpp)
ostrevane_fuzzer(archive_index ${SRC}/archive/ArchiveIndex.cpp)
ostrevane_fuzzer(archive_settings ${SRC}/archive/ArchiveSettings.cpp)
ostrevane_fuzzer(conditions ${SRC}/executive/Conditions.cpp)
ostrevane_fuzzer(script_record ${SRC}/executive/CommandArgs.cpp ${SRC}/executive/ExecutiveRecord.cpp ${SRC}/executive/NumberSlots.cpp)
