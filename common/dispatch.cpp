// Name classification and the walk over a lone map or a package's maps,
// shared by both tools through their tool_flavour.
#include "dispatch.h"

#include "records.h"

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

void set_error(const tool_flavour& tool)
{
	if (tool.error_flag)
		*tool.error_flag = 2;
}

// Reads the package header and directory, then hands every .bsp entry to the
// map handler. The directory stays with the caller, to be released after the
// close.
void walk_package(stream& data, std::unique_ptr<unsigned char[]>& directory,
                  const tool_flavour& tool)
{
	if (chk_fileformat(data, FILEFORMAT_PAK, tool) != FILEFORMAT_PAK) {
		std::printf("%s", tool.mismatch_message);
		set_error(tool);
		return;
	}

	unsigned char raw[PACKHEADER_SIZE];
	if (!stream_seek(data, 0) || !stream_read(data, raw, sizeof raw)) {
		std::printf("Error: couldn't read pack header\n");
		set_error(tool);
		return;
	}
	packheader_t pakheader;
	decode_packheader(raw, pakheader);

	const std::uint32_t dirlen = static_cast<std::uint32_t>(pakheader.dirlen);
	if (dirlen != 0 || tool.empty_allocation_fails) {
		directory = allocate_table<unsigned char>(dirlen);
		if (!directory) {
			std::printf("Error: couldn't allocate memory for directory structure\n");
			set_error(tool);
			return;
		}
	}
	const std::int32_t direntries = static_cast<std::int32_t>(dirlen / PACKFILE_SIZE);

	// A lister's empty directory has no buffer; its read of 0 bytes fails.
	if (!stream_seek(data, pakheader.dirofs) || !directory ||
	    !stream_read(data, directory.get(), dirlen)) {
		std::printf("Error: couldn't read pack directory\n");
		set_error(tool);
		return;
	}

	for (std::int32_t i = 0; i < direntries; i++) {
		packfile_t entry;
		decode_packfile(directory.get() + static_cast<std::size_t>(i) * PACKFILE_SIZE, entry);
		const std::size_t len = field_name_length(entry.name, sizeof entry.name);
		if (chk_extension(std::string_view(entry.name, len)) != FILEFORMAT_BSP)
			continue;
		char shown[sizeof entry.name];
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
	const std::string_view extension = filename.substr(dot);
	if (extension.find_first_of("/\\") != std::string_view::npos)
		return FILEFORMAT_NONE;
	if (equals_ascii_nocase(extension, ".pak"))
		return FILEFORMAT_PAK;
	if (equals_ascii_nocase(extension, ".bsp"))
		return FILEFORMAT_BSP;
	return FILEFORMAT_NONE;
}

int chk_fileformat(stream& data, int type, const tool_flavour& tool)
{
	unsigned char raw[4];
	std::uint32_t id = 0;
	if (!stream_read(data, raw, sizeof raw)) {
		if (tool.report_signature_read)
			std::printf("Error: couldn't read fileformat header\n");
		return FILEFORMAT_NONE;
	}
	id = load_le32(raw);
	if (type == FILEFORMAT_BSP)
		return id == static_cast<std::uint32_t>(BSPVERSION) ? type : FILEFORMAT_NONE;
	if (type == FILEFORMAT_PAK)
		return id == PAK_SIGNATURE ? type : FILEFORMAT_NONE;
	return FILEFORMAT_NONE;
}

void process_file(const char* path, const tool_flavour& tool)
{
	const int type = chk_extension(path);
	std::printf("*** Processing \"%s\"\n", path);

	std::unique_ptr<unsigned char[]> directory;
	stream data;
	switch (stream_open(data, path, tool.mode)) {
	case open_result::ok:
		break;
	case open_result::denied:
		std::printf("Warning: can not access file - write protected or a directory?\n");
		return;
	case open_result::not_found:
		std::printf("Warning: file not found\n");
		return;
	}

	if (type == FILEFORMAT_BSP)
		tool.process_bspfile(data, 0);
	else if (type == FILEFORMAT_PAK)
		walk_package(data, directory, tool);
	else
		std::printf("Error: fileformat #%i can not be processed, please contact the author\n", type);

	// Writes that the system refuses only when the file is closed must not
	// pass as done.
	if (!stream_close(data) && tool.error_flag) {
		std::printf("- Error: couldn't write texture header\n");
		set_error(tool);
	}
	directory.reset();
}
