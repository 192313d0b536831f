// The form a picture's units take in the bytes a writer stores: behind
// Annex-B start codes (AVI, a bare stream) or behind their size in four
// bytes, most significant first (ISO base media, Matroska). The pictures
// take this form as their units are gathered, so no writer rewrites them.
// ("Framing" is the recorders' word for their files' frames alone.)
#pragma once

enum class UnitForm { StartCodes, Lengths };
