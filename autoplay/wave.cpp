// wave: RIFF WAVE parsing. See wave.h.
#include "autoplay/wave.h"

#include <cstring>

namespace {

uint16_t rd16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The GUID tail shared by the extensible format's sub-types.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Fields are stored before they are checked, so s holds usable values only when WAV_OK is
// returned.
int parse_fmt(const uint8_t* p, size_t n, wav_sound* s) {
    if (n < 16) return WAV_ETRUNC;
    int tag = rd16(p);
    s->channels = rd16(p + 2);
    uint32_t rate = rd32(p + 4);
    s->block = rd16(p + 12);
    s->bits = rd16(p + 14);
    // The extensible form keeps the real tag in the first two bytes of its 16-byte sub-type at
    // offset 24; the tail must match before that tag is believed.
    if (tag == 0xFFFE) {
        if (n < 40) return WAV_ETRUNC;
        if (std::memcmp(p + 26, kGuidTail, sizeof kGuidTail) != 0) return WAV_EFORMAT;
        tag = rd16(p + 24);
    }
    if (tag == 1) {
        if (s->bits != 8 && s->bits != 16 && s->bits != 24 && s->bits != 32) return WAV_EFORMAT;
    } else if (tag == 3) {
        if (s->bits != 32) return WAV_EFORMAT;
    } else {
        return WAV_EFORMAT;
    }
    if (s->channels < 1 || s->channels > 8 || rate < 1 || rate > 384000) return WAV_EFORMAT;
    // Samples must be packed without padding: 2 channels of 16 bits need a block of 4. This also
    // keeps block above 0 for the remainder taken in wavParse.
    if (s->block != s->channels * (s->bits / 8)) return WAV_EFORMAT;
    s->format = tag;
    s->rate = int(rate);
    return WAV_OK;
}

} // namespace

int wavParse(const uint8_t* data, size_t size, wav_sound* out) {
    if (size < 12) return WAV_ETRUNC;
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return WAV_EFORMAT;
    wav_sound s;
    bool have_fmt = false;
    size_t pos = 12;
    // pos never exceeds size here, so the subtraction cannot wrap; the two breaks below preserve
    // that.
    while (size - pos >= 8) {
        const uint8_t* chunk = data + pos;
        size_t len = rd32(chunk + 4);
        size_t avail = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (len > avail) return WAV_ETRUNC;
            int rc = parse_fmt(chunk + 8, len, &s);
            if (rc) return rc;
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The frame size comes from the fmt chunk, so data cannot be cut to whole frames
            // before it is known.
            if (!have_fmt) return WAV_EFORMAT;
            if (len > avail) len = avail;
            // The samples are not copied: the caller's image must outlive the wav_sound.
            s.samples = chunk + 8;
            // With 4-byte frames, 10 bytes become 8.
            s.bytes = len - len % size_t(s.block);
            *out = s;
            return WAV_OK;
        }
        if (len > avail) break;
        // Chunks are padded to even length: a 5-byte body advances pos by 14. If the pad byte is
        // absent at the end, pos passes size and the loop stops.
        pos += 8 + len + (len & 1);
        if (pos > size) break;
    }
    return WAV_ETRUNC;
}
