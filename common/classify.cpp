// Telling a file's kind: by its name's extension, and a package by its
// signature.
#include "common/classify.h"

#include "common/records.h"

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

// The position and the type code are both numbers; the names keep them apart.
int chk_fileformat(stream& data, std::int64_t pos, int type, // NOLINT(bugprone-easily-swappable-parameters)
                   bool& short_read)
{
	unsigned char raw[4];
	short_read = !stream_read_at(data, pos, raw, sizeof raw);
	if (short_read)
		return FILEFORMAT_NONE;
	const std::uint32_t id = load_le32(raw);
	if (type == FILEFORMAT_BSP)
		return id == static_cast<std::uint32_t>(BSPVERSION) ? type : FILEFORMAT_NONE;
	if (type == FILEFORMAT_PAK)
		return id == PAK_SIGNATURE ? type : FILEFORMAT_NONE;
	return FILEFORMAT_NONE;
}
