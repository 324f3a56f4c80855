# The save writer's thread under ThreadSanitizer, in the build tree of the
# stream workers (-DOSTREVANE_TSAN=ON): its test program from the writer and
# the file calls alone.
set(SRC ${PROJECT_SOURCE_DIR}/src)
find_package(GTest REQUIRED)
add_executable(test_save_tsan ${SRC}/save/SaveWriter.cpp ${SRC}/platform/sys/AtomicWrite.cpp
  ${SRC}/platform/sys/Files.cpp ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaveWriterTest.cpp)
target_compile_options(test_save_tsan PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_include_directories(test_save_tsan PRIVATE ${SRC} ${PROJECT_SOURCE_DIR}/tests)
target_link_options(test_save_tsan PRIVATE -fsanitize=thread)
target_link_libraries(test_save_tsan PRIVATE Threads::Threads GTest::gtest GTest::gtest_main)
