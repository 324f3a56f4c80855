# The movie decoder threads under ThreadSanitizer, in the build tree of the
# stream workers (-DOSTREVANE_TSAN=ON), on their library of the media and
# sound layers (tests/audio/tsan.cmake), without the toolkits.
add_executable(test_media_tsan ${PROJECT_SOURCE_DIR}/tests/support/MovieWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieThreadsTest.cpp)
target_link_options(test_media_tsan PRIVATE -fsanitize=thread)
target_link_libraries(test_media_tsan PRIVATE tsan_platform GTest::gtest GTest::gtest_main)
