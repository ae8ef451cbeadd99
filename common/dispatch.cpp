// Name classification and the walk over a lone map or a package's maps,
// shared by the tools through their tool_flavour.
#include "common/dispatch.h"

#include <cstdio>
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
	table<unsigned char> bytes;
	package_view view;
};

// Tests the package signature, then reads the package header and the whole
// directory, each with one read. On a failure prints its message and
// returns a directory without a buffer.
package_directory read_package_directory(stream& data, const tool_flavour& tool)
{
	bool short_read = false;
	if (chk_fileformat(data, FILEFORMAT_PAK, short_read) != FILEFORMAT_PAK) {
		if (short_read && tool.report_signature_read)
			out_printf("Error: couldn't read fileformat header\n");
		out_printf("%s", tool.mismatch_message);
		return {};
	}

	unsigned char raw[PACKHEADER_SIZE];
	if (!stream_seek(data, 0) || !stream_read(data, raw, sizeof raw)) {
		out_printf("Error: couldn't read pack header\n");
		return {};
	}
	packheader_t pakheader;
	decode_packheader(raw, pakheader);

	const std::uint32_t dirlen = static_cast<std::uint32_t>(pakheader.dirlen);
	table<unsigned char> bytes;
	if (dirlen != 0 || tool.empty_allocation_fails) {
		bytes = allocate_table<unsigned char>(dirlen);
		if (!bytes) {
			out_printf("Error: couldn't allocate memory for directory structure\n");
			return {};
		}
	}

	// A lister's empty directory has no buffer; its read of 0 bytes fails.
	if (!stream_seek(data, pakheader.dirofs) || !bytes ||
	    !stream_read(data, bytes.get(), dirlen)) {
		out_printf("Error: couldn't read pack directory\n");
		return {};
	}
	package_directory directory;
	directory.view.dirofs = pakheader.dirofs;
	directory.view.dirlen = dirlen;
	directory.view.directory = bytes.get();
	directory.view.direntries = static_cast<std::int32_t>(dirlen / PACKFILE_SIZE);
	directory.bytes = std::move(bytes);
	return directory;
}

// Hands every entry whose name ends in .bsp to the map handler, in directory
// order. Names are classified where they lie in the directory; only the
// entries of maps are decoded.
void walk_package(stream& data, const package_view& package, const tool_flavour& tool)
{
	if (tool.begin_package)
		tool.begin_package(data, package);
	for (std::int32_t i = 0; i < package.direntries; i++) {
		packfile_t entry;
		std::size_t len = 0;
		if (!package_map_entry(package, i, entry, len))
			continue;
		char shown[PACKFILE_NAME_SIZE];
		copy_shown_name(shown, entry.name, len, output_is_terminal());
		out_printf("Found map \"%.*s\" ", static_cast<int>(len), shown);
		map_place place;
		place.bspofs = entry.filepos;
		place.in_package = true;
		place.filelen = entry.filelen;
		tool.process_bspfile(data, place);
		out_printf("\n");
	}
}

class system_file_opener final : public file_opener {
public:
	open_result open(stream& s, const char* path, open_mode mode) const override
	{
		return stream_open(s, path, mode);
	}
};

} // namespace

bool package_map_entry(const package_view& package, std::int32_t i, packfile_t& entry,
                       std::size_t& name_length)
{
	const unsigned char* raw = package.directory + static_cast<std::size_t>(i) * PACKFILE_SIZE;
	const char* name = reinterpret_cast<const char*>(raw);
	name_length = field_name_length(name, PACKFILE_NAME_SIZE);
	if (chk_extension(std::string_view(name, name_length)) != FILEFORMAT_BSP)
		return false;
	decode_packfile(raw, entry);
	return true;
}

void print_banner(const tool_flavour& tool)
{
	out_printf("%s\n", tool.name);
	out_printf("Part of miptools, free software under the MIT license.\n\n");
}

void print_usage(const tool_flavour& tool)
{
	out_printf("Usage: %s <bsp or pak file>\n", tool.name);
	out_printf("\nHow to contact the author:\n");
	out_printf("Report problems on the miptools project's issue tracker.\n");
}

const file_opener& system_files()
{
	static const system_file_opener files;
	return files;
}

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

file_result process_file(const char* path, const tool_flavour& tool, const file_opener& files)
{
	const int type = chk_extension(path);
	out_printf("*** Processing \"%s\"\n", path);

	stream data;
	switch (files.open(data, path, tool.mode)) {
	case open_result::ok:
		break;
	case open_result::denied:
		out_printf("Warning: can not access file - write protected or a directory?\n");
		return file_result::not_opened;
	case open_result::not_found:
		out_printf("Warning: file not found\n");
		return file_result::not_opened;
	}

	file_result result = file_result::done;
	package_directory directory; // released after the close
	if (type == FILEFORMAT_BSP) {
		tool.process_bspfile(data, map_place{});
	} else if (type == FILEFORMAT_PAK) {
		directory = read_package_directory(data, tool);
		if (directory.bytes)
			walk_package(data, directory.view, tool);
		else
			result = file_result::error;
	} else {
		out_printf("Error: fileformat #%i can not be processed, please contact the author\n", type);
		result = file_result::unknown_type;
	}

	// Writes that the system refuses only when the file is closed must not
	// pass as done.
	if (!stream_close(data))
		result = file_result::close_failed;
	return result;
}
