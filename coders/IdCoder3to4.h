// The table-driven engine shared by base64, UUE and XXE: every group of four characters stands for
// three bytes, each character giving six bits through its class's decode table.
#pragma once

#include "coders/IdCoder.h"

#include <array>
#include <cstdint>
#include <string_view>

// Byte value -> position in a 64-character alphabet, 255 for a byte outside it.
using TIdDecodeTable = std::array<std::uint8_t, 256>;

// Built at compile time, so every class's table exists before any decoder and is never rebuilt.
// An alphabet that is not 64 distinct characters fails the build.
consteval TIdDecodeTable MakeDecodeTable(std::string_view alphabet)
{
    if (alphabet.size() != 64)
        throw "a decode alphabet has 64 characters";
    TIdDecodeTable table {};
    for (auto &entry : table)
        entry = 255;
    for (std::size_t position = 0; position < alphabet.size(); ++position) {
        auto &entry = table[static_cast<unsigned char>(alphabet[position])];
        if (entry != 255)
            throw "a character occurs twice in a decode alphabet";
        entry = static_cast<std::uint8_t>(position);
    }
    return table;
}

class TIdDecoder4to3 : public TIdDecoder
{
public:
    // The padding character that ends a group early when it stands third or fourth in the group.
    char FillChar;

    // Raises EIdException "Uneven size in DecodeToStream." when the length is not a multiple of 4,
    // before anything is written. Characters are not checked: one outside the alphabet counts as 255,
    // whose surplus high bits spill into the field of the character before it.
    void DecodeInto(std::string_view text, TStream &destination) override;

    const TIdDecodeTable &DecodeTable() const { return *decodeTable_; }

protected:
    TIdDecoder4to3(const TIdDecodeTable &decodeTable, char fillChar)
        : FillChar(fillChar)
        , decodeTable_(&decodeTable)
    {
    }

private:
    // The class's table; shared rather than copied, since no decoder ever changes it.
    const TIdDecodeTable *decodeTable_;
};
