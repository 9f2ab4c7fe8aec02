// Music for the players: Ogg Vorbis made from any format the editor plays that the players do not
// decode (platform/playback/MusicDecoders.h says which), so that every track of a show also plays in the
// show file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumetra {

// The music of path (any format the decoder reads) as an Ogg Vorbis file, encoded by FFmpeg's
// libvorbis encoder at quality 5. Throws EAudioError when it cannot be read or encoded.
std::vector<std::uint8_t> TranscodeToOggVorbis(const std::string& path);

}  // namespace lumetra
