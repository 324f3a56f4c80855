# The movie decoder threads under ThreadSanitizer, in the build tree of the
# stream workers (-DOSTREVANE_TSAN=ON): the media and sound layers without
# the toolkits.
set(SRC ${PROJECT_SOURCE_DIR}/src)
pkg_check_modules(TSAN_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
find_package(SDL2 REQUIRED)
find_package(GTest REQUIRED)
file(GLOB MEDIA_TSAN_SOURCES CONFIGURE_DEPENDS
  ${SRC}/platform/media/*.cpp ${SRC}/platform/sound/*.cpp ${SRC}/platform/sound/fake/*.cpp)
add_executable(test_media_tsan ${MEDIA_TSAN_SOURCES}
  ${SRC}/platform/sys/Clock.cpp ${SRC}/platform/sys/Files.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/MovieWriter.cpp ${CMAKE_CURRENT_LIST_DIR}/MovieThreadsTest.cpp)
target_include_directories(test_media_tsan PRIVATE ${SRC} ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(test_media_tsan PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(test_media_tsan PRIVATE -fsanitize=thread)
target_link_libraries(test_media_tsan PRIVATE PkgConfig::TSAN_FFMPEG PkgConfig::VORBISFILE SDL2::SDL2
  GTest::gtest GTest::gtest_main Threads::Threads)
# The sound object plays music files through the media layer.
file(GLOB MEDIA_LAYER_SOURCES CONFIGURE_DEPENDS ${SRC}/platform/media/*.cpp)
target_sources(test_audio_tsan PRIVATE ${MEDIA_LAYER_SOURCES})
target_link_libraries(test_audio_tsan PRIVATE PkgConfig::TSAN_FFMPEG)
