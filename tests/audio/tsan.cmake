# The stream workers under ThreadSanitizer, in a build tree of their own
# (-DOSTREVANE_TSAN=ON): one test program from the audio sources, without
# the toolkits. The sound and media layers under it are one library, which
# the movie decoder's test program (tests/platform_media/tsan.cmake) shares.
set(SRC ${PROJECT_SOURCE_DIR}/src)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
pkg_check_modules(TSAN_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
find_package(SDL2 REQUIRED)
find_package(GTest REQUIRED)
add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
file(GLOB TSAN_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${SRC}/platform/sound/*.cpp ${SRC}/platform/sound/fake/*.cpp ${SRC}/platform/media/*.cpp)
# The libraries' movie reader and sound conversion themselves, linked in, in
# place of the program's that open them as a module.
list(REMOVE_ITEM TSAN_PLATFORM_SOURCES ${SRC}/platform/media/FrameReader.cpp
  ${SRC}/platform/media/SoundConversion.cpp ${SRC}/platform/media/DecoderModule.cpp)
list(APPEND TSAN_PLATFORM_SOURCES ${SRC}/platform/media/decoder/FrameReader.cpp
  ${SRC}/platform/media/decoder/SoundConversion.cpp)
add_library(tsan_platform STATIC ${TSAN_PLATFORM_SOURCES} ${SRC}/platform/sys/Clock.cpp ${SRC}/platform/sys/Files.cpp
  ${SRC}/platform/sys/Log.cpp)
target_include_directories(tsan_platform PUBLIC ${SRC} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tsan_platform PUBLIC PkgConfig::TSAN_FFMPEG PkgConfig::VORBISFILE SDL2::SDL2
  Threads::Threads Iconv::Iconv)
file(GLOB TSAN_SOURCES CONFIGURE_DEPENDS ${SRC}/audio/*.cpp ${SRC}/common/*.cpp)
add_executable(test_audio_tsan ${TSAN_SOURCES}
  ${PROJECT_SOURCE_DIR}/tests/support/AudioFixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/StreamThreadsTest.cpp)
target_link_options(test_audio_tsan PRIVATE -fsanitize=thread)
target_link_libraries(test_audio_tsan PRIVATE tsan_platform PkgConfig::VORBISENC GTest::gtest GTest::gtest_main)
