// How a picture's units are framed in the bytes a writer stores: behind
// Annex-B start codes (AVI, a bare stream) or behind their size in four
// bytes, most significant first (ISO base media, Matroska). The pictures are
// framed this way as their units are gathered, so no writer rewrites them.
#pragma once

enum class UnitFraming { StartCodes, Lengths };
