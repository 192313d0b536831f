// The decoder configuration record that ISO base media and Matroska keep
// beside the pictures (avcC for H.264, hvcC for H.265; ISO/IEC 14496-15),
// from the parameter sets of a picture. The pictures keep
// their parameter sets in band too, so that a stream whose parameter sets
// change mid-way still decodes.
#pragma once

#include <cstdint>
#include <vector>

#include "transcoda/formats/Spans.h"
#include "transcoda/formats/UnitForm.h"
#include "transcoda/formats/VideoFormat.h"

// Empty when the picture (its units framed as `form` says) holds no
// sequence and picture parameter set (and, for H.265, no video parameter set).
std::vector<uint8_t> DecoderConfigurationRecord(Codec codec, const std::vector<Span>& picture,
                                                UnitForm form = UnitForm::StartCodes);
// The same parameter sets (VPS, SPS, PPS: the first of each) behind
// three-byte start codes, as AVI's stream format carries them after its
// BITMAPINFOHEADER (readers tell them from a record by 00 00 01 in front:
// GStreamer takes 00 00 00 01 for a record); empty when the picture lacks one.
std::vector<uint8_t> ParameterSetsAnnexB(Codec codec, const std::vector<Span>& picture,
                                         UnitForm form = UnitForm::StartCodes);
