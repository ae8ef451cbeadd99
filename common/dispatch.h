// process_file: opens the named file and hands each map (a lone map, or every
// .bsp entry of a package) to the tool's map handler, and the walk's own
// findings (the file named, why it cannot be walked, each map's start and
// end) to the face's printer.
#ifndef MIPTOOLS_COMMON_DISPATCH_H
#define MIPTOOLS_COMMON_DISPATCH_H

#include "common/error.h"
#include "common/package.h"
#include "common/stream.h"

// What sets one tool's run apart from the others': its name and rules.
struct tool_flavour {
	const char* name; // as the banner and the usage show it
	open_mode mode;
	package_rules package;
};

// A tool's handling of the maps of one file, with whatever the tool keeps
// for the run. It hands what it finds for each map to its face's printer.
class map_handler {
public:
	// Called once a package's directory has been read, before its first map
	// is announced, with the maps that the walk then hands over.
	virtual void begin_package(stream& data, const package_maps& package);
	// Lists, cleans or checks one map.
	virtual void process_bspfile(stream& data, const map_place& place) = 0;

protected:
	~map_handler() = default;
};

// What a face makes of the walk's findings.
class walk_printer {
public:
	// The file named, before it is opened.
	virtual void processing(const char* path) = 0;
	// Why the file cannot be walked (not close_failed, which the cleaner
	// reports as its own).
	virtual void file_failed(const error& e) = 0;
	// Around each map's handling.
	virtual void map_begins(const map_place& place) = 0;
	virtual void map_ends(const map_place& place) = 0;

protected:
	~walk_printer() = default;
};

// A face that shows nothing of the walk: one that tells each map's file
// with the map itself.
class quiet_walk final : public walk_printer {
public:
	void processing(const char*) override {}
	void file_failed(const error&) override {}
	void map_begins(const map_place&) override {}
	void map_ends(const map_place&) override {}
};

// How a run opens the file it is named; the programs open the system's files,
// the tests files held in memory.
class file_opener {
public:
	virtual open_result open(stream& s, const char* path, open_mode mode) const = 0;

protected:
	~file_opener() = default;
};

// The files of the system, through the linked file back end.
const file_opener& system_files();

// Walks the file: none when its maps were handed to the handler (whose
// errors are its own), else why not, or close_failed when data that the
// handler wrote was refused at the close.
error process_file(const char* path, const tool_flavour& tool, map_handler& handler,
                   walk_printer& printer, const file_opener& files = system_files());

#endif
