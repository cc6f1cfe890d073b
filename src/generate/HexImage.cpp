// SPDX-License-Identifier: Apache-2.0
#include "generate/HexImage.h"

#include <unordered_map>

#include "base/IntelHexRecord.h"
#include "base/RepeatLimitedLog.h"
#include "base/Text.h"

namespace ktp {

// Area n covers bytes n*kAreaBytes up to (n+1)*kAreaBytes. One written byte is enough to count,
// whatever its value.
bool CustomerImage::AreaWritten(int area) const {
    const size_t first = static_cast<size_t>(area) * kAreaBytes;
    for (size_t i = first; i < first + kAreaBytes; ++i) {
        if (written[i])
            return true;
    }
    return false;
}

CustomerImage ReadCustomerHex(std::string_view text) {
    CustomerImage image;
    uint32_t upper = 0;
    bool ended = false;
    size_t lineNumber = 0;
    // A file of a million bad lines gives a few problems of each kind and a count of the rest.
    std::unordered_map<std::string, size_t> problemCounts;
    std::vector<std::string> heldBack;
    size_t start = 0;
    while (start < text.size()) {
        // Lines end at LF, and the CR of a CR LF ending is dropped below. A last line without an
        // LF is still read.
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Each distinct problem text is counted on its own. The first kShownRepeats occurrences
        // are listed with their line number, the next one puts the text into heldBack once, and
        // any later ones are only counted. Example: with a limit of 3 and 10 bad checksums, three
        // lines are listed and one summary says 7 more.
        auto problem = [&](const std::string& what) {
            if (++problemCounts[what] <= kShownRepeats)
                image.problems.push_back(Format("Line %zu: %s", lineNumber, what.c_str()));
            else if (problemCounts[what] == kShownRepeats + 1)
                heldBack.push_back(what);
        };
        // Blank lines after the end record, such as a trailing newline, are not reported.
        if (ended) {
            if (!line.empty())
                problem("after the end-of-file record, ignored");
            continue;
        }
        HexRecordLine record = ReadHexRecordLine(line);
        if (!record.problem.empty())
            problem(record.problem);
        // A line whose checksum is wrong still supplies its data, so that the damage shows.
        if (record.bytes.empty())
            continue;
        const std::vector<uint8_t>& bytes = record.bytes;
        // The record's bytes are the count, the address high byte, the address low byte and the
        // type, then the data.
        const size_t count = bytes[0];
        const uint32_t address = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
        const uint8_t type = bytes[3];
        const auto data = std::span<const uint8_t>(bytes).subspan(4, count);
        switch (type) {
            case 0x00:
                ++image.dataRecords;
                for (size_t i = 0; i < count; ++i) {
                    // Example: after a type 04 record with data 00 01, upper is 0x10000, so byte 2
                    // of a record at offset 0x0100 lands at 0x10102.
                    const uint32_t at = upper + address + static_cast<uint32_t>(i);
                    if (at >= kCustomerFlashAddress &&
                        at < kCustomerFlashAddress + kCustomerImageBytes) {
                        image.bytes[at - kCustomerFlashAddress] = data[i];
                        image.written[at - kCustomerFlashAddress] = true;
                    } else {
                        ++image.bytesOutside;
                    }
                }
                break;
            case 0x01:
                ended = true;
                break;
            case 0x02:
            case 0x04:
                if (count != 2) {
                    problem("address record without two data bytes");
                    break;
                }
                // Type 02 shifts its value left by 4 and type 04 by 16, so 0x0001 gives 0x10 or
                // 0x10000.
                upper = static_cast<uint32_t>(data[0] << 8 | data[1]) << (type == 0x02 ? 4 : 16);
                break;
            case 0x03:
            case 0x05:
                break;  // start addresses mean nothing for flash contents
            default:
                problem(Format("unknown record type 0x%02X, ignored", type));
                break;
        }
    }
    // Summaries follow all the line problems, in the order in which each kind first went over the
    // limit.
    for (const std::string& what : heldBack) {
        image.problems.push_back(
            Format(kMoreLinesFormat, problemCounts[what] - kShownRepeats, what.c_str()));
    }
    // A missing end record is reported, but the bytes read so far are still returned.
    if (!ended)
        image.problems.push_back("No end-of-file record");
    return image;
}

}  // namespace ktp
