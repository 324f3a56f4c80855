#include "audio/Sound.h"

Sound::~Sound()
{
    for (StreamChannel* s : streams) delete s;
}

void Sound::CreateDirectSound(plat::Window*) { hasDevice = false; }

void Sound::SetBgmFileList(const std::vector<std::string>& names, const std::string& folder)
{
    bgmFiles.clear();
    for (const auto& n : names) bgmFiles.push_back(folder + "/" + n);
}

void Sound::SetStreams(std::vector<StreamChannel*> s)
{
    for (StreamChannel* old : streams) delete old;
    streams = std::move(s);
}

void Sound::StopAll() {}

void MediaPlayer::SetFileList(const std::vector<std::string>& names, const std::string& folder)
{
    files.clear();
    for (const auto& n : names) files.push_back(folder + "/" + n);
}
