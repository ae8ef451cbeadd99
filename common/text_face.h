// The text that every program prints around its maps: the banner, the usage,
// the walk's lines ("*** Processing", the file's messages, "Found map" and
// the line end after each map), and how a name read from a file shows on a
// terminal.
#ifndef MIPTOOLS_COMMON_TEXT_FACE_H
#define MIPTOOLS_COMMON_TEXT_FACE_H

#include <cstddef>

#include "common/dispatch.h"
#include "common/writer.h"

// How to contact the author, after every usage line; a literal, so that a
// tool's own usage text can be one string.
#define MIPTOOLS_CONTACT_TEXT \
	"\nHow to contact the author:\nReport problems on the miptools project's issue tracker.\n"

// The tool's name and the notice line, then a blank line.
void print_banner(writer& out, const tool_flavour& tool);
// The usage line and how to contact the author.
void print_usage(writer& out, const tool_flavour& tool);

// Copies n bytes of a name read from a file to dst. On a terminal each
// control byte (below 0x20, and 0x7F) becomes '?', one for one, so a map
// cannot send escape sequences to the screen; otherwise the bytes stand.
void copy_shown_name(char* dst, const char* src, std::size_t n, bool terminal);

// The walk's lines as the programs print them.
class walk_text final : public walk_printer {
public:
	explicit walk_text(writer& out) : out_(out) {}
	void processing(const char* path) override;
	void file_failed(const error& e) override;
	void map_begins(const map_place& place) override;
	void map_ends(const map_place& place) override;

private:
	writer& out_;
};

#endif
