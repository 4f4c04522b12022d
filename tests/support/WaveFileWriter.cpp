/*
 * Composes WAV and AIFF files in memory and takes them apart again. Integer helpers feed the chunk
 * builder, and chunks are joined into a container, little-endian for RIFF and big-endian for FORM.
 * Overrides in the specs go straight into their fields, so the builders can also make files that
 * contradict themselves. ParseWave walks the chunks, notes where the sample data lies and decodes
 * it as 16-bit values at the end.
 */
#include "support/WaveFileWriter.h"

#include <bit>

namespace QVTest {

void PutLE16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutLE32(Bytes& out, uint32_t v) {
    PutLE16(out, uint16_t(v));
    PutLE16(out, uint16_t(v >> 16));
}
void PutBE16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutBE32(Bytes& out, uint32_t v) {
    PutBE16(out, uint16_t(v >> 16));
    PutBE16(out, uint16_t(v));
}
void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// at() throws std::out_of_range past the end, so a read from a chunk that is too short raises an
// exception.
uint16_t GetLE16(const Bytes& in, size_t at) { return uint16_t(in.at(at) | (in.at(at + 1) << 8)); }
uint32_t GetLE32(const Bytes& in, size_t at) { return GetLE16(in, at) | (uint32_t(GetLE16(in, at + 2)) << 16); }
uint16_t GetBE16(const Bytes& in, size_t at) { return uint16_t((in.at(at) << 8) | in.at(at + 1)); }
uint32_t GetBE32(const Bytes& in, size_t at) { return (uint32_t(GetBE16(in, at)) << 16) | GetBE16(in, at + 2); }

namespace {
void PutId(Bytes& out, std::string_view id) {
    // Four bytes come out whatever the length of id: missing ones become zero and a fifth
    // character is dropped.
    for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : 0);
}
void Put32(Bytes& out, uint32_t v, bool le) { le ? PutLE32(out, v) : PutBE32(out, v); }
void PutSamples(Bytes& out, const std::vector<int16_t>& samples, bool le) {
    for (int16_t s : samples) le ? PutLE16(out, uint16_t(s)) : PutBE16(out, uint16_t(s));
}
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
}  // namespace

Bytes MakeChunk(std::string_view id, const Bytes& body, bool littleEndian, bool pad, std::optional<uint32_t> size) {
    Bytes out;
    PutId(out, id);
    // The pad byte is not counted: a 3-byte body has size 3 but makes a 12-byte chunk.
    Put32(out, size ? *size : uint32_t(body.size()), littleEndian);
    Append(out, body);
    if (pad && (body.size() & 1)) out.push_back(0);
    return out;
}

Bytes MakeContainer(std::string_view id, std::string_view formType, const std::vector<Bytes>& children,
                    bool littleEndian, std::optional<uint32_t> size) {
    Bytes body;
    PutId(body, formType);
    for (const Bytes& c : children) Append(body, c);
    // The form type is part of the body and so of the size. No padding is needed at this level for
    // children of even length, which MakeChunk gives unless pad is false.
    return MakeChunk(id, body, littleEndian, false, size);
}

Bytes Extended80FromHz(uint32_t hz) {
    Bytes out;
    // Zero has no set bit to normalise: top would be -1 below, so it is written as ten zero bytes.
    if (hz == 0) return Bytes(10, 0);
    const int top = 31 - std::countl_zero(hz);
    // The exponent is biased by 16383 and the mantissa keeps its leading 1 at bit 63. For 48000
    // the highest set bit is 15, giving exponent 16398 and mantissa 48000 << 48.
    PutBE16(out, uint16_t(16383 + top));
    const uint64_t mantissa = uint64_t(hz) << (63 - top);
    PutBE32(out, uint32_t(mantissa >> 32));
    PutBE32(out, uint32_t(mantissa));
    return out;
}

Bytes MakeWav(const WavSpec& spec) {
    std::vector<Bytes> children;
    if (spec.bextTimeReference) {
        Bytes bext(338, 0);  // description, originator, reference, date and time
        PutLE32(bext, *spec.bextTimeReference);
        PutLE32(bext, spec.bextTimeReferenceHigh);
        PutLE16(bext, 0);
        // The fields so far take 348 bytes; a larger bextSize adds zeros and a smaller one cuts
        // fields off.
        bext.resize(spec.bextSize, 0);
        children.push_back(MakeChunk("bext", bext, true));
    }
    Bytes fmt;
    PutLE16(fmt, spec.formatTag);
    PutLE16(fmt, spec.channels);
    PutLE32(fmt, spec.sampleRate);
    // Byte rate, then bytes per frame: 48000 Hz, 2 channels and 16 bits give 192000 and 4.
    PutLE32(fmt, spec.sampleRate * spec.channels * (spec.bitsPerSample / 8));
    PutLE16(fmt, uint16_t(spec.channels * (spec.bitsPerSample / 8)));
    PutLE16(fmt, spec.bitsPerSample);
    // The fields above fill 16 bytes, so a smaller fmtSize drops the last of them.
    fmt.resize(spec.fmtSize, 0);
    Bytes data;
    // Samples go out as 16 bits whatever bitsPerSample says; another depth changes only the
    // header.
    PutSamples(data, spec.samples, true);
    if (spec.dataBeforeFmt) {
        children.push_back(MakeChunk("data", data, true));
        for (const Bytes& c : spec.chunksBeforeData) children.push_back(c);
        children.push_back(MakeChunk("fmt ", fmt, true));
    } else {
        children.push_back(MakeChunk("fmt ", fmt, true));
        for (const Bytes& c : spec.chunksBeforeData) children.push_back(c);
        children.push_back(MakeChunk("data", data, true));
    }
    for (const Bytes& c : spec.chunksAfterData) children.push_back(c);
    return MakeContainer("RIFF", "WAVE", children, true);
}

Bytes MakeAiff(const AiffSpec& spec) {
    Bytes comm;
    // A zero or negative channel count gives 0 frames instead of a division by it, and is still
    // written to the field.
    const uint32_t frames = spec.channels > 0 ? uint32_t(spec.samples.size() / size_t(spec.channels)) : 0;
    PutBE16(comm, uint16_t(spec.channels));
    PutBE32(comm, spec.sampleFrames ? *spec.sampleFrames : frames);
    PutBE16(comm, uint16_t(spec.sampleSize));
    Append(comm, spec.rateBytes ? *spec.rateBytes : Extended80FromHz(spec.sampleRate));
    Bytes ssnd;
    // Offset and block size come before the samples, so with ssndOffset 4 the first sample is at
    // body byte 12.
    PutBE32(ssnd, spec.ssndOffset);
    PutBE32(ssnd, 0);
    ssnd.resize(ssnd.size() + spec.ssndOffset, 0);
    PutSamples(ssnd, spec.samples, false);
    std::vector<Bytes> children = spec.chunksBeforeComm;
    if (spec.ssndBeforeComm) {
        children.push_back(MakeChunk("SSND", ssnd, false));
        children.push_back(MakeChunk("COMM", comm, false));
    } else {
        children.push_back(MakeChunk("COMM", comm, false));
        children.push_back(MakeChunk("SSND", ssnd, false));
    }
    return MakeContainer("FORM", "AIFF", children, false);
}

namespace {
// Integer part of an 80-bit rate, for the whole rates the tests use.
uint32_t HzFromExtended80(const Bytes& in, size_t at) {
    // Drops the sign bit and the bias: 16398 becomes 15, and shifting the mantissa right by 48
    // gives back 48000.
    const int exponent = (GetBE16(in, at) & 0x7FFF) - 16383;
    const uint64_t mantissa = (uint64_t(GetBE32(in, at + 2)) << 32) | GetBE32(in, at + 6);
    // Outside this range the rate is below 1 Hz or does not fit 32 bits. The check also keeps the
    // shift between 32 and 63.
    if (exponent < 0 || exponent > 31) return 0;
    return uint32_t(mantissa >> (63 - exponent));
}
}  // namespace

ParsedWave ParseWave(const Bytes& file) {
    ParsedWave r;
    // Returns a copy of r, so fields parsed before the failure stay filled in.
    auto fail = [&](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    if (file.size() < 12) return fail("shorter than a container header");
    const std::string container(file.begin(), file.begin() + 4);
    const std::string form(file.begin() + 8, file.begin() + 12);
    const bool le = container == "RIFF";
    if (!(le && form == "WAVE") && !(container == "FORM" && form == "AIFF")) return fail("not WAVE or AIFF");
    r.aiff = !le;
    const uint32_t containerSize = le ? GetLE32(file, 4) : GetBE32(file, 4);
    // The size field leaves out the id and itself, hence the 8.
    if (size_t(containerSize) + 8 != file.size()) return fail("container size does not match the file");
    bool haveFormat = false, haveData = false;
    size_t dataStart = 0, dataBytes = 0;
    // Fewer than eight bytes left cannot hold a chunk header and end the walk without an error.
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
        const uint32_t size = le ? GetLE32(file, at + 4) : GetBE32(file, at + 4);
        const size_t body = at + 8;
        if (body + size > file.size()) return fail("chunk " + id + " runs past the file");
        if (id == "fmt ") {
            if (GetLE16(file, body) != 1) return fail("not PCM");
            r.channels = GetLE16(file, body + 2);
            r.sampleRate = GetLE32(file, body + 4);
            r.bitsPerSample = GetLE16(file, body + 14);
            haveFormat = true;
        } else if (id == "bext") {
            // Only the low 32 bits of the time reference are read.
            r.bextTimeReference = GetLE32(file, body + 338);
        } else if (id == "COMM") {
            r.channels = GetBE16(file, body);
            r.bitsPerSample = GetBE16(file, body + 6);
            r.sampleRate = HzFromExtended80(file, body + 8);
            haveFormat = true;
        } else if (id == "data") {
            dataStart = body;
            dataBytes = size;
            haveData = true;
        } else if (id == "SSND") {
            const uint32_t offset = GetBE32(file, body);
            dataStart = body + 8 + offset;
            dataBytes = size - 8 - offset;
            haveData = true;
        }
        // Steps over the pad byte as well: a chunk at 12 with size 3 puts the next one at 24.
        at = body + size + (size & 1);
    }
    // Samples are decoded only after the walk, so the data may come before the format. Of several
    // data chunks the last one counts.
    if (!haveFormat || !haveData) return fail("format or sample data missing");
    if (r.channels == 0) return fail("no channels");
    r.firstSample = dataStart;
    // An odd byte at the end of the data is ignored.
    for (size_t i = 0; i + 1 < dataBytes; i += 2) {
        r.samples.push_back(int16_t(le ? GetLE16(file, dataStart + i) : GetBE16(file, dataStart + i)));
    }
    // Counts whole frames: 5 samples in 2 channels make 2 frames, though all 5 stay in samples.
    r.frames = uint32_t(r.samples.size() / r.channels);
    r.ok = true;
    return r;
}

std::vector<int16_t> TestSignal(uint16_t channels, uint32_t frames, uint32_t seed) {
    std::vector<int16_t> out;
    out.reserve(size_t(channels) * frames);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < channels; ++c) {
            int16_t v;
            // Even channels start at 32767, odd ones at -32768. From frame 1 on, with seed 1,
            // channel 0 steps by 257 and channel 1 by 288, wrapping at 16 bits.
            if (f == 0)
                v = c % 2 ? int16_t(-32768) : int16_t(32767);
            else
                v = int16_t(uint16_t(f * (257u + 31u * c) * seed + c * 4099u + 0x1234u));
            out.push_back(v);
        }
    }
    return out;
}

}  // namespace QVTest
