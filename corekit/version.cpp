/*
 * Finds the version note by walking an ELF file's section headers, without loading the whole file.
 * ReadFileVersion checks the file header, loads the section-name table and scans for the note
 * section, whose bytes FindNote searches for the matching note. GetLmrVersion turns the two words
 * into text. Both result parameters are written only on success.
 */
#include "corekit/version.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/paths.h"

namespace {

constexpr char kSectionName[] = ".note.lmr.version";
constexpr char kNoteName[] = "LMR";
constexpr Elf64_Word kNoteType = 1;

// Reads size bytes at offset; false when the file is shorter.
bool ReadAt(std::ifstream& file, uint64_t offset, void* out, uint64_t size) {
    // A read that ran past the end leaves the fail flag set, and seekg does nothing while it is
    // set.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return file.good() || (file.eof() && static_cast<uint64_t>(file.gcount()) == size);
}

bool ReadSectionHeader(std::ifstream& file, const Elf64_Ehdr& eh, uint64_t index, Elf64_Shdr& sh) {
    // The stride is the entry size the file states, which may be larger than the structure; only
    // the leading part is read.
    return ReadAt(file, eh.e_shoff + index * eh.e_shentsize, &sh, sizeof(sh));
}

constexpr uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Walks the notes of one section for ours.
bool FindNote(const std::vector<unsigned char>& data, corekit::FileVersion& version) {
    uint64_t pos = 0;
    while (data.size() - pos >= sizeof(Elf64_Nhdr)) {
        Elf64_Nhdr nh;
        std::memcpy(&nh, data.data() + pos, sizeof(nh));
        pos += sizeof(nh);
        // The 32-bit lengths are summed in 64 bits, so a huge one cannot wrap past the bounds
        // check below. Align4 turns 5 into 8.
        const uint64_t nameEnd = pos + Align4(nh.n_namesz);
        const uint64_t descEnd = nameEnd + nh.n_descsz;
        if (nameEnd > data.size() || descEnd > data.size()) return false;
        // The name length counts the terminating NUL, so it is 4 here.
        if (nh.n_type == kNoteType && nh.n_namesz == sizeof(kNoteName) && nh.n_descsz == 8 &&
            std::memcmp(data.data() + pos, kNoteName, sizeof(kNoteName)) == 0) {
            uint32_t words[2];
            std::memcpy(words, data.data() + nameEnd, sizeof(words));
            version.ms = words[0];
            version.ls = words[1];
            return true;
        }
        // Padding after the last note may be absent; without the clamp, pos could pass the end and
        // the unsigned subtraction in the loop condition would wrap.
        pos = std::min<uint64_t>(Align4(descEnd), data.size());
    }
    return false;
}

}  // namespace

namespace corekit {

bool ReadFileVersion(const std::string& nativePath, FileVersion& version) {
    std::ifstream file(nativePath, std::ios::binary);
    if (!file) return false;
    Elf64_Ehdr eh;
    if (!ReadAt(file, 0, &eh, sizeof(eh))) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shoff == 0 || eh.e_shentsize < sizeof(Elf64_Shdr)) {
        return false;
    }
    // Files with very many sections keep the real counts in section header 0.
    uint64_t count = eh.e_shnum;
    uint64_t namesIndex = eh.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {
        Elf64_Shdr first;
        if (!ReadSectionHeader(file, eh, 0, first)) return false;
        if (count == 0) count = first.sh_size;
        if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
    }
    if (namesIndex >= count || count > 1u << 20) return false;

    Elf64_Shdr namesHeader;
    if (!ReadSectionHeader(file, eh, namesIndex, namesHeader) || namesHeader.sh_size > (64u << 20)) return false;
    // The extra zero byte ends a last name that lacks its NUL, so strcmp stays inside the buffer.
    std::vector<char> names(namesHeader.sh_size + 1, '\0');
    if (!ReadAt(file, namesHeader.sh_offset, names.data(), namesHeader.sh_size)) return false;

    for (uint64_t i = 1; i < count; ++i) {
        Elf64_Shdr sh;
        if (!ReadSectionHeader(file, eh, i, sh)) return false;
        if (sh.sh_type != SHT_NOTE || sh.sh_name >= namesHeader.sh_size) continue;
        if (std::strcmp(names.data() + sh.sh_name, kSectionName) != 0) continue;
        if (sh.sh_size > (1u << 16)) return false;
        std::vector<unsigned char> data(sh.sh_size);
        if (!ReadAt(file, sh.sh_offset, data.data(), sh.sh_size)) return false;
        // The first section with this name decides; later ones are not tried.
        return FindNote(data, version);
    }
    return false;
}

}  // namespace corekit

int WINAPI GetLmrVersion(CString& out) {
    corekit::FileVersion version;
    if (!corekit::ReadFileVersion(platform::ProgramFolder() + "LMR", version)) return 0;
    // An ms of 0x00020005 prints as "2.5".
    out.Format("%d.%d.%d.%d", HIWORD(version.ms), LOWORD(version.ms), HIWORD(version.ls), LOWORD(version.ls));
    return 1;
}
