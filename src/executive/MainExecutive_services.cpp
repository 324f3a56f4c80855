// What the tick and the commands ask of the sound, the file player, the
// picture cache and the compositor's layers every frame: the sound upkeep,
// the voice's state, the queued voice, the played file's end, and the
// quads placed for the frame.

#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"

// The sound upkeep of the tick: a voice that could not be loaded ends at
// once and the message window waits for a click; the looped effect and the
// background voice start again when they ended. A running fade-out of the
// file player's music takes one step and ends the frame (result 1).
int MainExecutive::TickSound()
{
    if (sound.Update()) {
        textWindow.EnterClickWait();
        sound.voicePlaying = 0;
        sound.voiceStarted = 0;
    }
    if (sound.loopSeOn) sound.RestartLoopSeIfEnded();
    if (sound.bgVoiceOn) sound.RestartBgVoiceIfEnded();
    if (!sound.bgmFading) return 0;
    sound.FadeOutBgmStep(frameClock.frameDelta);
    return 1;
}

// The voice holds the script until it ends.
int MainExecutive::VoiceMustEndFirst() { return sound.voiceBlocksScript; }

int MainExecutive::VoiceActive() { return sound.voicePlaying; }

int MainExecutive::VoiceStarted() { return sound.voiceStarted; }

// The queued voice of a click wait: loaded and played; 1 when it could not
// be loaded (the voice-active flag is then set and the step ends).
int MainExecutive::PlayQueuedVoice()
{
    if (!sound.deferredVoicePending) return 0;
    sound.deferredVoicePending = 0;
    sound.voiceDeferred = 0;
    if (!archive.LoadVoice(sound.lastVoiceNumber, sound.fileImage)) {
        sound.voicePlaying = 1;
        return 1;
    }
    if (sound.LoadChannel(Sound::kChannelVoice, SoundName::Voice(sound.lastVoiceNumber))) {
        sound.PlayVoice();
        sound.voiceStarted = 1;
    }
    return 0;
}

// The return to the title's sound part.
void MainExecutive::StopVoiceForTitle()
{
    sound.voicePlaying = 0;
    sound.StopVoice();
    sound.StopSe();
}

// The return to the title's picture part: every layer below the base layer
// back to its defaults with its quads and textures released, the scene's
// layer sets cleared, every sprite removed.
void MainExecutive::ResetLayersForTitle() { compositor.ResetLayersForTitle(); }

// The pictures of the archive's picture cache with an id below the number
// of its slots, in slot order, with their positions and reference counts.
std::vector<RecordPicture> MainExecutive::LoadedPictures() const
{
    std::vector<RecordPicture> pictures;
    const int32_t slots = archive.PictureCacheCount();
    for (const auto& [id, picture] : archive.pictureCache) {
        if (id < 0) continue;
        if (id >= slots) break;
        if (picture) pictures.push_back({id, picture->x, picture->y, picture->referenceCount});
    }
    return pictures;
}

// A stored picture loaded again at its position with its reference count;
// one that can no longer be loaded is passed over.
void MainExecutive::ReloadPicture(const RecordPicture& picture)
{
    if (!archive.LoadPicture(picture.id, picture.x, picture.y)) return;
    if (CPicture* loaded = archive.GetPicture(picture.id)) loaded->referenceCount = picture.referenceCount;
}
