/*
 * Picks the source by the probe's guess: a recorder's frames and a bare Annex-B stream have
 * sources of their own, and every other container goes to the demuxer.
 */
#include "transcoda/pipeline/RecordingSource.h"

#include "transcoda/pipeline/BareStreamSource.h"
#include "transcoda/pipeline/DemuxedSource.h"
#include "transcoda/pipeline/FramedSource.h"

std::unique_ptr<RecordingSource> OpenSource(const ContainerGuess& guess) {
    if (guess.container == Container::RecorderFrames) return std::unique_ptr<RecordingSource>(new FramedSource(guess.framing, guess.camera));
    if (guess.container == Container::AnnexB) return std::unique_ptr<RecordingSource>(new BareStreamSource(guess.pictureHeaders));
    return std::unique_ptr<RecordingSource>(new DemuxedSource(guess));
}
