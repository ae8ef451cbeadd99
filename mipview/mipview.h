// The texture lister: its map handler, which hands each map as read to the
// listing's printer, the text printer, its flavour of the shared dispatch
// and its run.
#ifndef MIPTOOLS_MIPVIEW_H
#define MIPTOOLS_MIPVIEW_H

#include <cstddef>

#include "common/dispatch.h"
#include "common/mapread.h"
#include "common/records.h"
#include "common/writer.h"

namespace mipview {

// What a face makes of each map as the lister read it.
class listing_printer {
public:
	virtual void map_listed(const map_textures& m) = 0;

protected:
	~listing_printer() = default;
};

// The lister's map handler; it keeps nothing from one map to the next.
class lister final : public map_handler {
public:
	explicit lister(listing_printer& printer) : printer_(printer) {}
	// Reads the map's texture lump and every present header, and hands them
	// to the printer.
	void process_bspfile(stream& data, const map_place& place) override;

private:
	listing_printer& printer_;
};

// The lister's text: the texture count line of the map and one line per
// present texture with its name, width and height, or the map's error.
class listing_text final : public listing_printer {
public:
	explicit listing_text(writer& out) : out_(out) {}
	void map_listed(const map_textures& m) override;

private:
	writer& out_;
};

// Longest texture line: the quoted name field of 56 columns, two numbers of
// up to 11 characters, the blanks between them and the line end.
constexpr std::size_t TEXTURE_LINE_MAX = 1 + 56 + 1 + 1 + 11 + 1 + 11 + 1;

// Writes the texture line of tex into line, byte for byte as the format
// "\"%-56.*s\" %5i %5i\n" prints its name, width and height, and returns its
// length. Width and height are shown as signed 32-bit numbers. For a
// terminal, control bytes of the name are shown as '?'.
std::size_t format_texture_line(const miptex_t& tex, char (&line)[TEXTURE_LINE_MAX],
                                bool terminal);

extern const tool_flavour flavour;

// The whole program after the console set-up: banner, then the listing of
// the one file named, or the usage, to out. Returns the exit status: 0, or
// 2 when the output could not be written.
int run(int argc, const char* const* argv, writer& out, const file_opener& files = system_files());

} // namespace mipview

#endif
