// The door's static data in trovan (the six slots, the configuration, traceLog, lastErrorText and
// the constant texts) must fit the 64 KB data segment of a 16-bit library. Reads the sections of
// the built libtrovan.so: everything the library keeps in .data, .bss and .rodata (with their
// .rel.ro forms), which is the door's own state and constants and nothing of the code.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kDataSegmentSize = 64 * 1024;

struct Section {
    std::string name;
    uint64_t size;
};

bool IsStaticData(const std::string& name) {
    for (const char* prefix : {".data", ".bss", ".rodata"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The allocated sections of a 64-bit ELF file; empty when it cannot be read.
std::vector<Section> AllocatedSections(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Section> sections;
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header)
        return sections;
    memcpy(&header, bytes.data(), sizeof header);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return sections;
    auto sectionAt = [&](unsigned index) {
        Elf64_Shdr entry{};
        uint64_t at = header.e_shoff + uint64_t(index) * header.e_shentsize;
        if (at + sizeof entry <= bytes.size())
            memcpy(&entry, bytes.data() + at, sizeof entry);
        return entry;
    };
    Elf64_Shdr names = sectionAt(header.e_shstrndx);
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr entry = sectionAt(i);
        if ((entry.sh_flags & SHF_ALLOC) == 0 || names.sh_offset + entry.sh_name >= bytes.size())
            continue;
        sections.push_back({bytes.c_str() + names.sh_offset + entry.sh_name, entry.sh_size});
    }
    return sections;
}

TEST(StaticDataBudget, TrovanKeepsItsStaticDataWithin64K) {
    std::vector<Section> sections = AllocatedSections(TROVAN_LIBRARY);
    ASSERT_FALSE(sections.empty()) << "cannot read " << TROVAN_LIBRARY;
    uint64_t total = 0;
    std::string listing;
    for (const Section& section : sections) {
        if (!IsStaticData(section.name))
            continue;
        total += section.size;
        listing += "  " + section.name + " " + std::to_string(section.size) + "\n";
    }
    printf("static data of %s: %llu of %llu bytes\n%s", TROVAN_LIBRARY, (unsigned long long)total,
           (unsigned long long)kDataSegmentSize, listing.c_str());
    EXPECT_GT(total, 6u * 2716u) << "the six slots alone take more:\n" << listing;
    EXPECT_LE(total, kDataSegmentSize) << listing;
}

} // namespace
