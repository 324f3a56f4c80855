# fuzz_<name>.cpp with the extra sources it needs:
#   ostrevane_fuzzer(<name> <sources...>)
# The sources of every target are compiled once, into one library that each
# target links; a target takes from it only the objects it uses.
function(ostrevane_fuzzer name)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE fuzz_engine fuzz_common Iconv::Iconv)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  ostrevane_fuzzer_sources(${name} ${ARGN})
endfunction()
# More sources a target needs, compiled into the shared library too.
function(ostrevane_fuzzer_sources name)
  set_property(GLOBAL APPEND PROPERTY OSTREVANE_FUZZ_SOURCES ${ARGN})
endfunction()

ostrevane_fuzzer(script_lines)
ostrevane_fuzzer(lzss ${SRC}/archive/Lzss.cpp)
ostrevane_fuzzer(archive_index ${SRC}/archive/ArchiveIndex.cpp)
ostrevane_fuzzer(archive_settings ${SRC}/archive/ArchiveSettings.cpp)
ostrevane_fuzzer(conditions ${SRC}/executive/Conditions.cpp)
ostrevane_fuzzer(script_record ${SRC}/executive/CommandArgs.cpp ${SRC}/executive/ExecutiveRecord.cpp ${SRC}/executive/NumberSlots.cpp)
ostrevane_fuzzer(sound_decode ${SRC}/audio/Sound.cpp ${SRC}/audio/Sound_decode.cpp ${SRC}/audio/Sound_streams.cpp ${SRC}/audio/StreamChannel.cpp ${SRC}/audio/MemoryFile.cpp ${SRC}/audio/MediaPlayer.cpp ${SRC}/common/GameSettings.cpp ${SRC}/platform/sys/Files.cpp ${SRC}/platform/sys/Clock.cpp ${SRC}/platform/sound/SoundDevice.cpp ${SRC}/platform/sound/Mixer.cpp ${SRC}/platform/sound/OggVorbisFile.cpp ${SRC}/platform/sound/fake/NullSoundDevice.cpp)
pkg_check_modules(FUZZ_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
target_link_libraries(fuzz_sound_decode PRIVATE PkgConfig::FUZZ_VORBISFILE)
ostrevane_fuzzer(image_readers ${SRC}/platform/image/TgaReader.cpp ${SRC}/platform/image/DdsReader.cpp
  ${SRC}/platform/image/HdrReader.cpp ${SRC}/platform/image/PfmReader.cpp ${SRC}/platform/image/ToolkitHeaders.cpp
  ${SRC}/platform/image/FileFormats.cpp)
# The metafile player, with the toolkit's painter it draws with; the image
# readers' target and the player's own link it.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_library(fuzz_metafiles STATIC ${SRC}/platform/image/MetafileHeaders.cpp ${SRC}/platform/image/metafile/Player.cpp
  ${SRC}/platform/image/metafile/WmfPlayer.cpp ${SRC}/platform/image/metafile/EmfPlayer.cpp
  ${SRC}/platform/image/metafile/GdiDevice.cpp ${SRC}/platform/image/metafile/GdiDevice_shapes.cpp
  ${SRC}/platform/image/metafile/GdiDevice_text.cpp ${SRC}/platform/image/metafile/GdiDevice_bitmaps.cpp
  ${SRC}/platform/image/metafile/GdiDevice_clip.cpp
  ${SRC}/platform/image/metafile/Geometry.cpp ${SRC}/platform/image/metafile/Dib.cpp ${SRC}/platform/sys/Cp932.cpp)
target_link_libraries(fuzz_metafiles PUBLIC Qt6::Gui)
target_compile_options(fuzz_metafiles PRIVATE
  -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_SOURCE_DIR}/metafile-coverage-ignorelist.txt)
target_link_libraries(fuzz_image_readers PRIVATE fuzz_metafiles)
ostrevane_fuzzer(metafile_player)
target_link_libraries(fuzz_metafile_player PRIVATE fuzz_metafiles)
ostrevane_fuzzer(picture_packed ${SRC}/archive/CPicture.cpp ${SRC}/graphics/compose/CDraw_pictures.cpp)
ostrevane_fuzzer(clip_table ${SRC}/archive/AnimationData.cpp)
# The compositor object with its stored record, for the targets that hold one.
set(COMPOSITOR_RECORD_SOURCES ${SRC}/graphics/compose/CDraw.cpp ${SRC}/graphics/compose/CDraw_record.cpp ${SRC}/archive/MovieGraph.cpp ${SRC}/graphics/render/CTextureRenderer.cpp ${SRC}/graphics/render/ModelObj.cpp ${SRC}/graphics/render/RenderTargetScene.cpp ${SRC}/records/ArchiveAnimation.cpp)
ostrevane_fuzzer(text_window ${SRC}/text/CTextWin.cpp ${SRC}/text/CTextWin_layout.cpp ${SRC}/text/CTextWin_output.cpp ${SRC}/text/CTextWin_history.cpp ${SRC}/text/CTextWin_fonts.cpp ${SRC}/text/CTextWin_surface.cpp ${SRC}/text/GlyphCache.cpp ${SRC}/text/TextBacklog.cpp ${SRC}/records/HitRegion.cpp ${SRC}/graphics/render/TextureData.cpp ${SRC}/graphics/render/PolyObj.cpp ${SRC}/graphics/render/QuadObj.cpp ${SRC}/graphics/render/RHWObj.cpp ${SRC}/graphics/render/RandomGenerator.cpp ${SRC}/archive/CAnimation.cpp ${SRC}/archive/CPicture.cpp ${SRC}/platform/sys/Cp932.cpp ${SRC}/platform/gfx/Device.cpp ${SRC}/platform/gfx/GfxMath.cpp ${SRC}/platform/gfx/TextureFiles.cpp ${SRC}/platform/gfx/fake/FakeDevice.cpp ${COMPOSITOR_RECORD_SOURCES})
ostrevane_fuzzer(archive_animation ${SRC}/records/ArchiveAnimation.cpp)
ostrevane_fuzzer(compositor_record ${COMPOSITOR_RECORD_SOURCES} ${SRC}/graphics/render/TextureData.cpp ${SRC}/graphics/render/PolyObj.cpp ${SRC}/graphics/render/QuadObj.cpp ${SRC}/graphics/render/RHWObj.cpp ${SRC}/graphics/render/RandomGenerator.cpp ${SRC}/archive/CPicture.cpp ${SRC}/platform/gfx/Device.cpp ${SRC}/platform/gfx/GfxMath.cpp ${SRC}/platform/gfx/TextureFiles.cpp)
# The message window holds the choice windows and its button maps.
ostrevane_fuzzer_sources(text_window ${SRC}/text/ChoiceWindows.cpp ${SRC}/records/GGClickableMap.cpp)
ostrevane_fuzzer(choice_records ${SRC}/text/ChoiceWindows.cpp ${SRC}/records/GGClickableMap.cpp ${SRC}/records/HitRegion.cpp ${SRC}/graphics/render/ModelObj.cpp ${SRC}/graphics/render/PolyObj.cpp ${SRC}/graphics/render/QuadObj.cpp ${SRC}/graphics/render/TextureData.cpp ${SRC}/archive/CPicture.cpp ${SRC}/platform/gfx/Device.cpp ${SRC}/platform/gfx/GfxMath.cpp ${SRC}/platform/gfx/TextureFiles.cpp)
# Sound files built in the harness from the fuzzer's bytes: the fixtures'
# encoder and page edits.
ostrevane_fuzzer_sources(sound_decode ${PROJECT_SOURCE_DIR}/tests/support/AudioFixtures.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/OggPages.cpp)
target_include_directories(fuzz_sound_decode PRIVATE ${PROJECT_SOURCE_DIR}/tests)
pkg_check_modules(FUZZ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
target_link_libraries(fuzz_sound_decode PRIVATE PkgConfig::FUZZ_VORBISENC)
# Pictures written in the harness around the fuzzer's bytes.
ostrevane_fuzzer_sources(picture_packed ${PROJECT_SOURCE_DIR}/tests/support/PictureWriter.cpp)
target_include_directories(fuzz_picture_packed PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The media layer's movie reading, on the libraries' decoders.
pkg_check_modules(FUZZ_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
ostrevane_fuzzer(movie_reader ${SRC}/platform/media/decoder/FrameReader.cpp ${SRC}/platform/sys/Files.cpp)
target_link_libraries(fuzz_movie_reader PRIVATE PkgConfig::FUZZ_FFMPEG)
# The sound object plays music files through the media layer.
ostrevane_fuzzer_sources(sound_decode ${SRC}/audio/Sound_bgm.cpp ${SRC}/audio/MediaFiles.cpp
  ${SRC}/platform/media/Media.cpp ${SRC}/platform/media/DecodedMovie.cpp ${SRC}/platform/media/decoder/FrameReader.cpp
  ${SRC}/platform/media/SoundRing.cpp ${SRC}/platform/media/decoder/SoundConversion.cpp
  ${SRC}/platform/sys/Log.cpp)
target_link_libraries(fuzz_sound_decode PRIVATE PkgConfig::FUZZ_FFMPEG)
# Saving and loading: a save file through the slot scan, a save file through
# the loader's reading of every record it carries, and the global save's
# reader.
set(SAVE_SOURCES ${SRC}/save/SaveImage.cpp ${SRC}/save/SlotPage.cpp ${SRC}/save/GlobalSave.cpp
  ${SRC}/common/GameSettings.cpp ${SRC}/platform/sys/Files.cpp ${SRC}/platform/sys/Cp932.cpp)
ostrevane_fuzzer(global_save ${SRC}/save/GlobalSave.cpp ${SRC}/common/GameSettings.cpp ${SRC}/platform/sys/Files.cpp)
ostrevane_fuzzer(slot_scan ${SAVE_SOURCES})
ostrevane_fuzzer(save_image ${SAVE_SOURCES} ${SRC}/executive/ExecutiveRecord.cpp
  ${SRC}/audio/Sound.cpp ${SRC}/audio/Sound_decode.cpp ${SRC}/audio/Sound_streams.cpp ${SRC}/audio/Sound_bgm.cpp
  ${SRC}/audio/StreamChannel.cpp ${SRC}/audio/MemoryFile.cpp ${SRC}/audio/MediaPlayer.cpp ${SRC}/audio/MediaFiles.cpp
  ${SRC}/platform/sys/Clock.cpp ${SRC}/platform/sound/SoundDevice.cpp ${SRC}/platform/sound/Mixer.cpp
  ${SRC}/platform/sound/OggVorbisFile.cpp ${SRC}/platform/sound/fake/NullSoundDevice.cpp
  ${SRC}/platform/media/Media.cpp ${SRC}/platform/media/DecodedMovie.cpp ${SRC}/platform/media/decoder/FrameReader.cpp
  ${SRC}/platform/media/SoundRing.cpp ${SRC}/platform/media/decoder/SoundConversion.cpp
  ${SRC}/text/CTextWin.cpp ${SRC}/text/CTextWin_layout.cpp ${SRC}/text/CTextWin_output.cpp
  ${SRC}/text/CTextWin_history.cpp ${SRC}/text/CTextWin_fonts.cpp ${SRC}/text/CTextWin_surface.cpp
  ${SRC}/text/GlyphCache.cpp ${SRC}/text/TextBacklog.cpp ${SRC}/text/ChoiceWindows.cpp ${SRC}/records/GGClickableMap.cpp
  ${SRC}/records/HitRegion.cpp ${SRC}/graphics/render/TextureData.cpp ${SRC}/graphics/render/PolyObj.cpp ${SRC}/graphics/render/QuadObj.cpp
  ${SRC}/graphics/render/RHWObj.cpp ${SRC}/graphics/render/RandomGenerator.cpp ${SRC}/archive/CAnimation.cpp
  ${SRC}/archive/CPicture.cpp ${SRC}/platform/gfx/Device.cpp ${SRC}/platform/gfx/GfxMath.cpp
  ${SRC}/platform/gfx/TextureFiles.cpp ${SRC}/platform/gfx/fake/FakeDevice.cpp ${COMPOSITOR_RECORD_SOURCES})
target_link_libraries(fuzz_save_image PRIVATE PkgConfig::FUZZ_VORBISFILE PkgConfig::FUZZ_FFMPEG)

# The one library of every target's sources, with everything they link to.
get_property(FUZZ_ENGINE_SOURCES GLOBAL PROPERTY OSTREVANE_FUZZ_SOURCES)
list(REMOVE_DUPLICATES FUZZ_ENGINE_SOURCES)
add_library(fuzz_engine STATIC ${FUZZ_ENGINE_SOURCES})
target_include_directories(fuzz_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(fuzz_engine PUBLIC fuzz_common Iconv::Iconv PkgConfig::FUZZ_VORBISFILE
  PkgConfig::FUZZ_VORBISENC PkgConfig::FUZZ_FFMPEG)
