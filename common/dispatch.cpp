// Name classification and the walk over a lone map or a package's maps,
// shared by both tools through their tool_flavour.
#include "common/dispatch.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "common/buffer.h"
#include "common/console.h"
#include "common/records.h"

namespace {

char ascii_lower(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	for (std::size_t i = 0; i < a.size(); i++)
		if (ascii_lower(a[i]) != ascii_lower(b[i]))
			return false;
	return true;
}

// A package directory as read from the file: entry i is the PACKFILE_SIZE
// bytes at i * PACKFILE_SIZE. A directory that could not be read has no
// buffer (a read of 0 bytes never succeeds, so a read one always has one).
struct package_directory {
	std::unique_ptr<unsigned char[]> bytes;
	std::int32_t direntries = 0;
};

// Tests the package signature, then reads the package header and the whole
// directory, each with one read. On a failure prints its message and
// returns a directory without a buffer.
package_directory read_package_directory(stream& data, const tool_flavour& tool)
{
	bool short_read = false;
	if (chk_fileformat(data, FILEFORMAT_PAK, short_read) != FILEFORMAT_PAK) {
		if (short_read && tool.report_signature_read)
			std::printf("Error: couldn't read fileformat header\n");
		std::printf("%s", tool.mismatch_message);
		return {};
	}

	unsigned char raw[PACKHEADER_SIZE];
	if (!stream_seek(data, 0) || !stream_read(data, raw, sizeof raw)) {
		std::printf("Error: couldn't read pack header\n");
		return {};
	}
	packheader_t pakheader;
	decode_packheader(raw, pakheader);

	const std::uint32_t dirlen = static_cast<std::uint32_t>(pakheader.dirlen);
	std::unique_ptr<unsigned char[]> bytes;
	if (dirlen != 0 || tool.empty_allocation_fails) {
		bytes = allocate_table<unsigned char>(dirlen);
		if (!bytes) {
			std::printf("Error: couldn't allocate memory for directory structure\n");
			return {};
		}
	}

	// A lister's empty directory has no buffer; its read of 0 bytes fails.
	if (!stream_seek(data, pakheader.dirofs) || !bytes ||
	    !stream_read(data, bytes.get(), dirlen)) {
		std::printf("Error: couldn't read pack directory\n");
		return {};
	}
	return {std::move(bytes), static_cast<std::int32_t>(dirlen / PACKFILE_SIZE)};
}

// Hands every entry whose name ends in .bsp to the map handler, in directory
// order. Names are classified where they lie in the directory; only the
// entries of maps are decoded.
void walk_package(stream& data, const package_directory& directory, const tool_flavour& tool)
{
	for (std::int32_t i = 0; i < directory.direntries; i++) {
		const unsigned char* raw =
			directory.bytes.get() + static_cast<std::size_t>(i) * PACKFILE_SIZE;
		const char* name = reinterpret_cast<const char*>(raw);
		const std::size_t len = field_name_length(name, PACKFILE_NAME_SIZE);
		if (chk_extension(std::string_view(name, len)) != FILEFORMAT_BSP)
			continue;
		packfile_t entry;
		decode_packfile(raw, entry);
		char shown[PACKFILE_NAME_SIZE];
		copy_shown_name(shown, entry.name, len, output_is_terminal());
		std::printf("Found map \"%.*s\" ", static_cast<int>(len), shown);
		tool.process_bspfile(data, entry.filepos);
		std::printf("\n");
	}
}

} // namespace

int chk_extension(std::string_view filename)
{
	const std::size_t dot = filename.rfind('.');
	if (dot == std::string_view::npos)
		return FILEFORMAT_NONE;
	const std::string_view extension(filename.data() + dot, filename.size() - dot);
	if (extension.find_first_of("/\\") != std::string_view::npos)
		return FILEFORMAT_NONE;
	if (equals_ascii_nocase(extension, ".pak"))
		return FILEFORMAT_PAK;
	if (equals_ascii_nocase(extension, ".bsp"))
		return FILEFORMAT_BSP;
	return FILEFORMAT_NONE;
}

int chk_fileformat(stream& data, int type, bool& short_read)
{
	unsigned char raw[4];
	std::uint32_t id = 0;
	short_read = !stream_read(data, raw, sizeof raw);
	if (short_read)
		return FILEFORMAT_NONE;
	id = load_le32(raw);
	if (type == FILEFORMAT_BSP)
		return id == static_cast<std::uint32_t>(BSPVERSION) ? type : FILEFORMAT_NONE;
	if (type == FILEFORMAT_PAK)
		return id == PAK_SIGNATURE ? type : FILEFORMAT_NONE;
	return FILEFORMAT_NONE;
}

file_result process_file(const char* path, const tool_flavour& tool)
{
	const int type = chk_extension(path);
	std::printf("*** Processing \"%s\"\n", path);

	stream data;
	switch (stream_open(data, path, tool.mode)) {
	case open_result::ok:
		break;
	case open_result::denied:
		std::printf("Warning: can not access file - write protected or a directory?\n");
		return file_result::done;
	case open_result::not_found:
		std::printf("Warning: file not found\n");
		return file_result::done;
	}

	file_result result = file_result::done;
	package_directory directory; // released after the close
	if (type == FILEFORMAT_BSP) {
		tool.process_bspfile(data, 0);
	} else if (type == FILEFORMAT_PAK) {
		directory = read_package_directory(data, tool);
		if (directory.bytes)
			walk_package(data, directory, tool);
		else
			result = file_result::error;
	} else {
		std::printf("Error: fileformat #%i can not be processed, please contact the author\n", type);
	}

	// Writes that the system refuses only when the file is closed must not
	// pass as done.
	if (!stream_close(data))
		result = file_result::close_failed;
	return result;
}
