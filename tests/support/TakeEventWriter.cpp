/*
 * Assembles a take-event table in memory and turns it into the bytes of a file. Each list is a
 * chain of entry indices through prev and next, which LinkEntries sets together with the list
 * head. A caller starts with all entries in the free list, moves some into track lists and then
 * serialises. The serialiser copies links and counts as they stand, so a field altered by hand in
 * between reaches the file unchanged.
 */
#include "support/TakeEventWriter.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "support/Failure.h"

namespace QVTest {

using QVLib::QV::kNoEntry;
using QVLib::QV::TakeEntry;
using QVLib::QV::TakeListHead;

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
    out.push_back(uint8_t((v >> 16) & 0xFF));
    out.push_back(uint8_t(v >> 24));
}

void PutHead(std::vector<uint8_t>& out, const TakeListHead& head) {
    PutU16(out, head.first);
    PutU16(out, head.last);
    PutU16(out, head.count);
    PutU16(out, head.reserved);
}

// The entries of a list from its head, as far as the links go.
std::vector<uint16_t> ListIndices(const TakeEventFileContent& content, const TakeListHead& head) {
    std::vector<uint16_t> out;
    if (head.first == kNoEntry || head.last == kNoEntry || head.count == 0) return out;
    // The walk follows the links and ignores the head's count. It ends at the first index outside
    // the table, or after as many steps as there are entries, so links that form a loop cannot
    // hang it.
    for (uint16_t i = head.first; i < content.entries.size() && out.size() < content.entries.size();
         i = content.entries[i].next)
        out.push_back(i);
    return out;
}

}  // namespace

TakeEventFileContent EmptyTakeEvents(uint16_t eventCount, uint8_t tracks, uint8_t vtracks) {
    TakeEventFileContent content;
    content.trackCount = tracks;
    content.vtrackCount = vtracks;
    content.trackLists.assign(size_t(tracks) * vtracks, TakeListHead{});
    content.entries.assign(eventCount, TakeEntry{});
    std::vector<uint16_t> all;
    for (uint16_t i = 0; i < eventCount; ++i) all.push_back(i);
    // lists[1] is the free list that AddTakes draws from. Linking 0, 1, 2 and so on means a fresh
    // table hands out entries in ascending index.
    LinkEntries(content, content.lists[1], all);
    return content;
}

void LinkEntries(TakeEventFileContent& content, TakeListHead& head, const std::vector<uint16_t>& indices) {
    // For indices 3 and 5 the head becomes first 3, last 5, count 2; entry 3 points on to 5 and
    // entry 5 back to 3. Entries left out of the new list keep their old links.
    head.first = indices.empty() ? kNoEntry : indices.front();
    head.last = indices.empty() ? kNoEntry : indices.back();
    head.count = uint16_t(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        // An index outside the table throws here, after the head has already been changed.
        TakeEntry& e = content.entries.at(indices[i]);
        e.prev = i == 0 ? kNoEntry : indices[i - 1];
        e.next = i + 1 == indices.size() ? kNoEntry : indices[i + 1];
    }
}

std::vector<uint16_t> AddTakes(TakeEventFileContent& content, unsigned slot, const std::vector<TakeSpec>& takes) {
    std::vector<uint16_t> free = ListIndices(content, content.lists[1]);
    // Checked before any change, so a shortfall leaves the content as it was.
    if (free.size() < takes.size()) {
        ReportFailure("AddTakes: " + std::to_string(takes.size()) + " takes, " + std::to_string(free.size()) +
                      " free entries");
        return {};
    }
    if (slot >= content.trackLists.size()) content.trackLists.resize(slot + 1);
    std::vector<uint16_t> added(free.begin(), free.begin() + takes.size());
    free.erase(free.begin(), free.begin() + takes.size());
    // The taken entries still carry their free-list links at this point; linking the slot's list
    // below overwrites them.
    LinkEntries(content, content.lists[1], free);

    for (size_t i = 0; i < takes.size(); ++i) {
        TakeEntry& e = content.entries[added[i]];
        const TakeSpec& spec = takes[i];
        // With 8 virtual tracks, slot 19 is track 2, vtrack 3. vtrackCount must not be zero here.
        e.track = uint8_t(slot / content.vtrackCount);
        e.vtrack = uint8_t(slot % content.vtrackCount);
        e.flags = spec.flags;
        e.modeCode = spec.modeCode;
        e.group = spec.group;
        e.take = spec.take;
        e.offset = spec.offset;
        e.position = spec.position;
        e.length = spec.length;
    }
    // Relinking the old entries together with the new ones also joins the former last entry to the
    // first added one.
    std::vector<uint16_t> list = ListIndices(content, content.trackLists[slot]);
    list.insert(list.end(), added.begin(), added.end());
    LinkEntries(content, content.trackLists[slot], list);
    return added;
}

std::vector<uint8_t> TakeEventFileBytes(const TakeEventFileContent& content) {
    std::vector<uint8_t> out(content.rawHeader.begin(), content.rawHeader.end());
    out.push_back(content.trackCount);
    out.push_back(content.vtrackCount);
    // An explicit eventCount changes the header alone; the entries written below still follow the
    // vector's size.
    PutU16(out, content.eventCount.value_or(uint16_t(content.entries.size())));
    PutU32(out, content.clusterSize);
    PutU32(out, content.header56);
    PutU32(out, content.header60);
    for (const TakeListHead& head : content.lists) PutHead(out, head);
    const size_t heads = size_t(content.trackCount) * content.vtrackCount;
    // Heads beyond T × V are written too: 70 heads with T = V = 8 push the entries 48 bytes
    // further than the header implies.
    for (size_t i = 0; i < std::max(heads, content.trackLists.size()); ++i)
        PutHead(out, i < content.trackLists.size() ? content.trackLists[i] : TakeListHead{});
    for (const TakeEntry& e : content.entries) {
        out.push_back(e.track);
        out.push_back(e.vtrack);
        out.push_back(e.flags);
        out.push_back(e.modeCode);
        PutU16(out, e.group);
        PutU16(out, e.prev);
        PutU16(out, e.next);
        PutU16(out, e.reserved);
        PutU32(out, e.take);
        PutU32(out, e.offset);
        PutU32(out, e.position);
        PutU32(out, e.length);
        PutU32(out, e.reserved2);
    }
    out.insert(out.end(), content.trailing.begin(), content.trailing.end());
    return out;
}

std::string WriteTakeEventFile(const std::string& songFolderHostPath, const TakeEventFileContent& content) {
    std::filesystem::create_directories(songFolderHostPath);
    const std::string path = songFolderHostPath + "/TAKE_EVT.QV0";
    const std::vector<uint8_t> bytes = TakeEventFileBytes(content);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer first, so the check below also sees a write that fails only at
    // that point.
    out.close();
    if (!out.good()) ReportFailure("cannot write " + path);
    return path;
}

}  // namespace QVTest
