// The script engine's calls into parts whose operations are not there yet.
// Each stands where the real call goes and does nothing in its place; they
// are wired up when the audio, file-player, picture-cache, layer and
// choice-window operations land.

#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"

// The sound upkeep of the tick: the voice that could not be loaded (the
// message window then waits for a click), the looped effect and the
// background voice restarted when they ended, and one step of a music
// fade-out, which ends the frame (result 1). Waits for Sound::Update,
// RestartLoopSeIfEnded, RestartBgVoiceIfEnded and FadeOutBgmStep.
int MainExecutive::TickSound() { return 0; }

// Sound's voice-must-end-first flag (set by the plain voice command).
int MainExecutive::VoiceMustEndFirst() { return 0; }

// Sound's voice-active flag.
int MainExecutive::VoiceActive() { return 0; }

// Sound's voice-started flag.
int MainExecutive::VoiceStarted() { return 0; }

// The queued voice of a click wait: loaded and played; 1 when it could not
// be loaded (the voice-active flag is then set and the step ends).
int MainExecutive::PlayQueuedVoice() { return 0; }

// The file player's end (MediaPlayer::PollEnd): nothing plays yet.
int MainExecutive::FilePlayerEnded() { return 1; }

// The return to the title's sound part: voice-playing cleared, voice and
// sound effect stopped.
void MainExecutive::StopVoiceForTitle() {}

// The message window's screen quad placed at (0, 0, camera distance).
void MainExecutive::PlaceTextWindowQuad() {}

// The frame model of a kind-3 popup answering into a variable, and the
// objects of a kind-4 popup, placed at their positions.
void MainExecutive::PlacePopupModels() {}

// The return to the title's picture part: every layer below the base layer
// back to its defaults with its movies released (waits for the compositor's
// layers), the scene's layer sets cleared, every sprite removed (waits for
// the compositor's sprites).
void MainExecutive::ResetLayersForTitle()
{
    if (scene) scene->ClearLayerSets();
}

// The pictures of the archive's picture cache, in slot order, with their
// positions and reference counts: pictures do not carry them yet.
std::vector<RecordPicture> MainExecutive::LoadedPictures() const { return {}; }

// A stored picture loaded again at its position; its reference count is set
// once pictures carry one.
void MainExecutive::ReloadPicture(const RecordPicture& picture)
{
    archive.LoadPicture(picture.id, picture.x, picture.y);
}
