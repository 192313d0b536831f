// The codec a container declares for a stream (a stream type in a map, or
// what a PES stream id means); Unspecified when it declares none and the
// stage after it must tell from the content.
#pragma once

// Pcm16Le: 16-bit little-endian samples, as recorders write raw sound.
enum class DeclaredCodec { Unspecified, H264, H265, MpegAudio, AdtsAac, Ac3, Alaw, Mulaw, DvdLpcm, Pcm16Le, Unsupported };
