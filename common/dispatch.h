// The dispatch shared by the tools: name classification, the signature test,
// and process_file, which opens the named file and hands each map (a lone
// map, or every .bsp entry of a package) to the tool's map handler.
//
// The tools differ only in a small tool_flavour description; there is one
// process_file for all of them.
#ifndef MIPTOOLS_COMMON_DISPATCH_H
#define MIPTOOLS_COMMON_DISPATCH_H

#include <cstdint>
#include <string_view>

#include "common/records.h"
#include "common/stream.h"

constexpr int FILEFORMAT_NONE = 0;
constexpr int FILEFORMAT_BSP = 1;
constexpr int FILEFORMAT_PAK = 2;

// Type code of a name's extension: everything from its last '.', compared
// without regard to ASCII case; a '/' or '\' after that dot means no extension.
int chk_extension(std::string_view filename);

// Reads 4 bytes at the stream's position and returns type if they are the
// signature of type, else FILEFORMAT_NONE. short_read tells the caller
// whether the 4 bytes could not be read at all. Prints nothing.
int chk_fileformat(stream& data, int type, bool& short_read);

// Where a map lies: at bspofs, and for a package entry also its directory
// entry's length; a lone map is the whole file.
struct map_place {
	std::int32_t bspofs = 0;
	bool in_package = false;
	std::int32_t filelen = 0; // the entry's length, for a package entry
};

// A package's directory as read, for a tool that looks at all of its maps
// before the walk.
struct package_view {
	std::int32_t dirofs = 0;
	std::uint32_t dirlen = 0;
	const unsigned char* directory = nullptr; // dirlen bytes
	std::int32_t direntries = 0;
};

// True when directory entry i names a map (its name ends in .bsp); the entry
// is then decoded into entry, and name_length is its name's length.
bool package_map_entry(const package_view& package, std::int32_t i, packfile_t& entry,
                       std::size_t& name_length);

// A tool's map handler: lists, cleans or checks one map, and reports its own
// failures.
typedef void (*bspfile_handler)(stream& data, const map_place& place);

// What sets one tool's run apart from the others'.
struct tool_flavour {
	const char* name; // as the banner and the usage show it
	open_mode mode;
	// The cleaner reports a signature that could not be read before the
	// mismatch; the lister only reports the mismatch.
	bool report_signature_read;
	// The cleaner counts a request for 0 bytes as a failed allocation.
	bool empty_allocation_fails;
	const char* mismatch_message;
	bspfile_handler process_bspfile;
	// Called once the directory of a package has been read, before its first
	// map, when set.
	void (*begin_package)(stream& data, const package_view& package) = nullptr;
};

// Prints the banner: the tool's name and the notice line, then a blank line.
void print_banner(const tool_flavour& tool);
// Prints the usage line and how to contact the author.
void print_usage(const tool_flavour& tool);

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

// What process_file tells its caller, besides what it has printed.
enum class file_result {
	done,         // the file was opened and its maps handed to the tool, whose errors are its own
	error,        // the package could not be read; the message has been printed
	close_failed, // data that the map handler wrote was refused at the close; nothing printed
	not_opened,   // the file could not be opened; the warning has been printed
	unknown_type, // the name ends in neither .bsp nor .pak; the message has been printed
};

file_result process_file(const char* path, const tool_flavour& tool,
                         const file_opener& files = system_files());

#endif
