// Reading a package's header and directory, and listing its maps.
#include "common/package.h"

#include <utility>

#include "common/classify.h"

namespace {

// The entry of directory bytes raw as a map, when its name ends in .bsp.
bool map_of_entry(const unsigned char* raw, map_place& place)
{
	const char* name = reinterpret_cast<const char*>(raw);
	const std::size_t len = field_name_length(name, PACKFILE_NAME_SIZE);
	if (chk_extension(std::string_view(name, len)) != FILEFORMAT_BSP)
		return false;
	packfile_t entry;
	decode_packfile(raw, entry);
	place.bspofs = entry.filepos;
	place.in_package = true;
	place.filelen = entry.filelen;
	place.name = name;
	place.name_length = len;
	return true;
}

// Lists the maps of a directory that has been read; false when the list
// cannot be had. Names are classified where they lie in the directory.
bool list_maps(package_maps& package)
{
	const std::size_t entries = package.dirlen / PACKFILE_SIZE;
	std::int64_t count = 0;
	map_place place;
	for (std::size_t i = 0; i < entries; i++)
		count += map_of_entry(package.directory.get() + i * PACKFILE_SIZE, place) ? 1 : 0;
	if (count == 0)
		return true;
	package.entries = allocate_table<map_place>(count);
	if (!package.entries)
		return false;
	for (std::size_t i = 0; i < entries; i++) {
		if (!map_of_entry(package.directory.get() + i * PACKFILE_SIZE, place))
			continue;
		place.index = package.count;
		package.entries[static_cast<std::size_t>(package.count++)] = place;
	}
	return true;
}

} // namespace

error read_package(stream& data, const package_rules& rules, package_maps& package)
{
	bool short_read = false;
	if (chk_fileformat(data, 0, FILEFORMAT_PAK, short_read) != FILEFORMAT_PAK) {
		if (!rules.cleaner_reports)
			return {error_code::mismatch};
		return {short_read ? error_code::signature_unread : error_code::mismatch_in_run};
	}

	unsigned char raw[PACKHEADER_SIZE];
	if (!stream_read_at(data, 0, raw, sizeof raw))
		return {error_code::pack_header};
	packheader_t pakheader;
	decode_packheader(raw, pakheader);

	const std::uint32_t dirlen = static_cast<std::uint32_t>(pakheader.dirlen);
	table<unsigned char> bytes;
	if (dirlen != 0 || rules.empty_allocation_fails) {
		bytes = allocate_table<unsigned char>(dirlen);
		if (!bytes)
			return {error_code::directory_alloc};
	}

	// A lister's empty directory has no buffer; its read of 0 bytes fails.
	if (!bytes || !stream_read_at(data, pakheader.dirofs, bytes.get(), dirlen))
		return {error_code::directory_read};
	package.dirofs = pakheader.dirofs;
	package.dirlen = dirlen;
	package.directory = std::move(bytes);
	// The list of maps is part of the directory's structure in memory.
	if (!list_maps(package))
		return {error_code::directory_alloc};
	return {};
}
