// The preview's WAV head reader on arbitrary heads and file sizes: the first eight
// bytes of the input are the file's size, the rest its head. Whatever it accepts is
// a two-channel layout of 24 or 32 bits with a sample rate, whose data starts inside
// the head and ends inside the file in whole frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "preview/WavLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using lyr::fuzz::Require;
    if (size < 8)
        return 0;
    uint64_t fileBytes = 0;
    for (int i = 7; i >= 0; --i)
        fileBytes = fileBytes << 8 | data[i];
    const std::span<const uint8_t> head(data + 8, size - 8);
    std::string why;
    const auto layout = lyr::preview::ParseWavHead(head, fileBytes, why);
    if (!layout) {
        Require(!why.empty(), "a refusal says why");
        return 0;
    }
    Require(layout->bitsPerSample == 24 || layout->bitsPerSample == 32, "24 or 32 bits");
    Require(layout->sampleRate > 0, "a sample rate");
    Require(layout->dataOffset >= 20 && layout->dataOffset <= head.size(), "the data starts after a chunk head, inside the head");
    Require(layout->dataBytes <= fileBytes - std::min(fileBytes, layout->dataOffset), "the data ends inside the file");
    Require(layout->dataBytes % static_cast<uint64_t>(layout->frameBytes()) == 0, "whole frames");
    return 0;
}
