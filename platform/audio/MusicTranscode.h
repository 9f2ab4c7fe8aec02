// Music for the players: which files they decode as they are, and Ogg Vorbis made from any other
// format the editor plays, so that every track of a show also plays in the show file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumetra {

// Whether the players decode these bytes (the start of a music file) as they are: MP3 (layer
// III), Ogg Vorbis, FLAC, or WAV with integer or float PCM.
bool IsPlayerMusicFormat(const std::uint8_t* head, std::size_t size);

// The music of path (any format the decoder reads) as an Ogg Vorbis file, encoded by FFmpeg's
// libvorbis encoder at quality 5. Throws EAudioError when it cannot be read or encoded.
std::vector<std::uint8_t> TranscodeToOggVorbis(const std::string& path);

}  // namespace lumetra
