# The stream workers under ThreadSanitizer, in a build tree of their own
# (-DOSTREVANE_TSAN=ON): one test program from the audio sources, without
# the toolkits.
set(SRC ${PROJECT_SOURCE_DIR}/src)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
find_package(SDL2 REQUIRED)
find_package(GTest REQUIRED)
file(GLOB TSAN_SOURCES CONFIGURE_DEPENDS
  ${SRC}/audio/*.cpp ${SRC}/common/*.cpp ${SRC}/platform/sound/*.cpp ${SRC}/platform/sound/fake/*.cpp)
add_executable(test_audio_tsan ${TSAN_SOURCES}
  ${SRC}/platform/sys/Clock.cpp ${SRC}/platform/sys/Files.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/AudioFixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/StreamThreadsTest.cpp)
target_include_directories(test_audio_tsan PRIVATE ${SRC} ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(test_audio_tsan PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(test_audio_tsan PRIVATE -fsanitize=thread)
target_link_libraries(test_audio_tsan PRIVATE PkgConfig::VORBISFILE PkgConfig::VORBISENC SDL2::SDL2
  GTest::gtest GTest::gtest_main Threads::Threads Iconv::Iconv)
