// process_file: the walk over a lone map or a package's maps that every tool
// takes, handing each map to the tool's handler.
#include "common/dispatch.h"

#include "common/classify.h"

namespace {

class system_file_opener final : public file_opener {
public:
	open_result open(stream& s, const char* path, open_mode mode) const override
	{
		return stream_open(s, path, mode);
	}
};

// Reads the package and hands every map to the handler, in directory order.
error walk_package(stream& data, const package_rules& rules, package_maps& package,
                   map_handler& handler, walk_printer& printer)
{
	const error failed = read_package(data, rules, package);
	if (failed)
		return failed;
	handler.begin_package(data, package);
	for (const map_place& place : package.maps()) {
		printer.map_begins(place);
		handler.process_bspfile(data, place);
		printer.map_ends(place);
	}
	return {};
}

} // namespace

void map_handler::begin_package(stream&, const package_maps&) {}

const file_opener& system_files()
{
	static const system_file_opener files;
	return files;
}

error process_file(const char* path, const tool_flavour& tool, map_handler& handler,
                   walk_printer& printer, const file_opener& files)
{
	const int type = chk_extension(path);
	printer.processing(path);

	stream data;
	package_maps package; // released after the close
	error failed;
	switch (files.open(data, path, tool.mode)) {
	case open_result::ok:
		break;
	case open_result::denied:
		failed = {error_code::open_denied};
		break;
	case open_result::not_found:
		failed = {error_code::not_found};
		break;
	}
	if (failed) {
		printer.file_failed(failed);
		return failed;
	}

	if (type == FILEFORMAT_BSP) {
		const map_place lone;
		handler.process_bspfile(data, lone);
	} else if (type == FILEFORMAT_PAK) {
		failed = walk_package(data, tool.package, package, handler, printer);
	} else {
		failed = {error_code::unknown_type, FILEFORMAT_NONE};
	}
	if (failed)
		printer.file_failed(failed);

	// Writes that the system refuses only when the file is closed must not
	// pass as done.
	if (!stream_close(data) && !failed)
		failed = {error_code::close_failed};
	return failed;
}
