// process_file: the walk over a lone map or a package's maps that every tool
// takes, handing each map to the tool's handler.
#include "common/dispatch.h"

#include <cstdio>
#include <utility>

#include "common/output.h"

namespace {

// Hands every map of the package to the handler, in directory order, each
// announced by its name.
void walk_package(stream& data, package_maps& package, map_handler& handler)
{
	handler.begin_package(data, package);
	for (map_entry& map : package.maps()) {
		const map_place& place = map.place;
		char shown[PACKFILE_NAME_SIZE];
		copy_shown_name(shown, place.name, place.name_length, output_is_terminal());
		out_printf("Found map \"%.*s\" ", static_cast<int>(place.name_length), shown);
		map.summary = handler.process_bspfile(data, place);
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

void map_handler::begin_package(stream&, const package_maps&) {}

const file_opener& system_files()
{
	static const system_file_opener files;
	return files;
}

file_report process_file(const char* path, const tool_flavour& tool, map_handler& handler,
                         const file_opener& files)
{
	const int type = chk_extension(path);
	out_printf("*** Processing \"%s\"\n", path);

	file_report report;
	stream data;
	switch (files.open(data, path, tool.mode)) {
	case open_result::ok:
		break;
	case open_result::denied:
		report.message = "Warning: can not access file - write protected or a directory?\n";
		break;
	case open_result::not_found:
		report.message = "Warning: file not found\n";
		break;
	}
	if (report.message) {
		out_printf("%s", report.message);
		report.result = file_result::not_opened;
		return report;
	}

	if (type == FILEFORMAT_BSP) {
		report.has_lone = true;
		report.lone.summary = handler.process_bspfile(data, report.lone.place);
	} else if (type == FILEFORMAT_PAK) {
		report.message = read_package(data, tool.package, report.package);
		if (!report.message)
			walk_package(data, report.package, handler);
		else
			report.result = file_result::error;
	} else {
		// The number that the message names is the type code, FILEFORMAT_NONE.
		static_assert(FILEFORMAT_NONE == 0);
		report.message = "Error: fileformat #0 can not be processed, please contact the author\n";
		out_printf("%s", report.message);
		report.result = file_result::unknown_type;
	}

	// Writes that the system refuses only when the file is closed must not
	// pass as done.
	if (!stream_close(data))
		report.result = file_result::close_failed;
	return report;
}
