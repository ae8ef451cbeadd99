// The one type of error of the tools: a code and its context (the type code
// or the lump that the message names). Every step returns one; each face
// words it from the tables of texts (messages.h, and each program's own).
#ifndef MIPTOOLS_COMMON_ERROR_H
#define MIPTOOLS_COMMON_ERROR_H

enum class error_code : unsigned char {
	none,
	// The file as a whole.
	open_denied,       // the open was refused: access, a directory, a lock
	not_found,         // the open failed for any other cause
	unknown_type,      // the name ends in neither .bsp nor .pak
	signature_unread,  // the cleaner: no 4 bytes of signature (then the mismatch)
	mismatch,          // a .pak that does not start with "PACK"
	mismatch_in_run,   // the same, in the cleaner's words
	pack_header,       // the 12-byte package header not read
	directory_alloc,   // no buffer for the directory, or for its list of maps
	directory_read,    // the directory not read
	close_failed,      // written data refused at the close; nothing printed
	// Reading one map.
	bsp_header,    // map header not read at the map's first byte
	bsp_version,   // version is not 29
	texture_count, // texture count not read at the lump start
	offsets_alloc, // offset table can't be had
	offsets_read,  // offset table not read
	headers_alloc, // header table can't be had
	headers_read,  // a texture header not read
	// Writing one map.
	header_write, // a texture header not written
	// Checksumming one map (the checker): the first code of the checker's
	// own, which the shared layer's table of texts leaves out.
	size_unknown,    // the file's length cannot be told
	short_map,       // the map is shorter than its header
	entry_beyond,    // the package entry reaches beyond the end of the file
	lump_negative,   // lump `context` has a negative length
	lump_before_map, // lump `context` has bytes and starts before the map's first byte
	lump_beyond,     // lump `context` reaches beyond the map's end
	lump_unread,     // lump `context`'s bytes could not be read
	// The checker's paths and its heap.
	folder_empty,      // a folder given holds no .bsp or .pak file
	folder_unreadable, // a folder could not be listed whole
	out_of_memory,     // the heap refused a request; the run ends
	end,               // not a code: one beyond the last
};

struct error {
	error_code code = error_code::none;
	int context = 0;

	explicit operator bool() const { return code != error_code::none; }
	bool operator==(const error&) const = default;
};

#endif
