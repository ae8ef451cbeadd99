// Transfers that the file refuses, cuts short or interrupts, and a close that
// fails, through the memory back end, on every platform. A fault is chosen by
// the record it hits (the position of one of its bytes), never by the order
// of the calls. A transfer that is interrupted or cut short is completed and
// changes nothing of the run; one that fails, or whose call moves nothing,
// is the failure of its step; a header write that fails after part of it
// went through is put back; a close that fails after writes is a write
// failure, reported once. The checker, which opens the file read-only, is
// given the read faults and the failing close; a write fault is not its.
#include <gtest/gtest.h>

#include <stdexcept>

#include "builder.h"
#include "check_report.h"
#include "inprocess.h"
#include "listing.h"
#include "reference.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::raw;
using inprocess::outcome;
using inprocess::row;
using samples::operator+;
namespace msg = listing::msg;
namespace step = listing::step;
using positions = std::vector<std::int64_t>;

// One map of a subject file.
struct map_info {
	std::string entry; // its name in the package; empty for a lone map
	std::vector<fixture::texture> textures;
	fixture::map m;
	std::int64_t at = 0; // the position of its first byte in the file
	std::string changes; // the checker's lines of the names that cleaning changes
	int changed = 0;     // how many they are
};

// A record that a run reads, and what failing it reports.
struct read_record {
	std::string name;
	std::int64_t at;  // a byte that this record holds and no record read before it
	int map = -1;     // the map it belongs to; -1 for the package's own records
	std::string step; // the map's failing step; for the package's records, empty
	std::string wash_message = {}, view_message = {}; // the package's records
};

// A file under test: its maps and the records read and written in it.
struct subject {
	std::string name; // for the rows' names
	std::string path;
	bytes data;
	std::vector<map_info> maps;
	std::vector<read_record> reads;
	struct write_record {
		std::string name;
		std::int64_t at; // the header's first byte
		int map;
	};
	std::vector<write_record> writes;
};

std::vector<fixture::texture> textures_a()
{
	return {{raw("stone\0rs\\Michel\0"), 64, 32, false, 8},
	        {"gone", 1, 1, true},
	        {raw("sky\0\x01\x02"), 128, 128}};
}

std::vector<fixture::texture> textures_b()
{
	return {{"abcdefghijklmnop", 16, 16}};
}

const std::string changes_a = "\"stone\\0rs\\\\Michel\" becomes \"stone\"\n"
                              "\"sky\\0\\x01\\x02\" becomes \"sky\"\n";
const std::string changes_b = "\"abcdefghijklmnop\" becomes \"abcdefghijklmno\"\n";

void add_map_records(subject& s, int index)
{
	const map_info& mi = s.maps[static_cast<std::size_t>(index)];
	const std::string prefix = mi.entry.empty() ? "" : "Map" + std::string(1, static_cast<char>('A' + index));
	const std::int64_t lump = mi.at + mi.m.lump_start;
	s.reads.push_back({prefix + "Header", mi.at, index, step::header});
	s.reads.push_back({prefix + "Count", lump, index, step::count});
	// The offset table begins with the count again: its fifth byte is its own.
	s.reads.push_back({prefix + "OffsetTable", lump + 4, index, step::offsets_read});
	for (std::size_t i = 0; i < mi.m.header_pos.size(); i++) {
		if (mi.m.header_pos[i] < 0)
			continue;
		const std::string name = prefix + "Texture" + std::to_string(i);
		s.reads.push_back({name, mi.at + mi.m.header_pos[i], index, step::headers_read});
		s.writes.push_back({name, mi.at + mi.m.header_pos[i], index});
	}
}

subject lone_map()
{
	subject s;
	s.name = "LoneMap";
	s.path = "a.bsp";
	s.maps.push_back({"", textures_a(), fixture::make_map(textures_a()), 0, changes_a, 2});
	s.data = s.maps[0].m.data;
	add_map_records(s, 0);
	return s;
}

subject package()
{
	subject s;
	s.name = "Package";
	s.path = "p.pak";
	const fixture::map a = fixture::make_map(textures_a());
	const fixture::map b = fixture::make_map(textures_b(), {.lump_gap = 20, .tail = 5});
	const fixture::package p = fixture::make_pak(
		{{"maps/a.bsp", a.data}, {"readme.txt", fixture::text("hi")}, {"maps/b.bsp", b.data}}, 3);
	s.data = p.data;
	s.maps.push_back({"maps/a.bsp", textures_a(), a, p.filepos[0], changes_a, 2});
	s.maps.push_back({"maps/b.bsp", textures_b(), b, p.filepos[2], changes_b, 1});
	s.reads.push_back({"Signature", 0, -1, "", msg::signature_read + msg::wash_mismatch,
	                   msg::view_mismatch});
	// The header begins with the signature: its fifth byte is its own.
	s.reads.push_back({"PackHeader", 4, -1, "", msg::pack_header, msg::pack_header});
	s.reads.push_back({"Directory", p.dirofs, -1, "", msg::pack_directory, msg::pack_directory});
	add_map_records(s, 0);
	add_map_records(s, 1);
	return s;
}

// What the cleaner prints and rewrites when map `failed` fails (by its read
// step `read_step`, or at its header write number `write` when read_step is
// empty), or with failed = -1 nothing fails.
outcome wash_outcome(const subject& s, int failed = -1, const std::string& read_step = "",
                     std::size_t write = 0)
{
	outcome o;
	for (std::size_t k = 0; k < s.maps.size(); k++) {
		const map_info& mi = s.maps[k];
		const int here = static_cast<int>(k);
		const positions all = samples::present(mi.m, mi.at);
		if (!mi.entry.empty())
			o.body += listing::found(mi.entry);
		if (failed >= 0 && here > failed) {
			// The gate is closed: the map is read and nothing more.
		} else if (here == failed && !read_step.empty()) {
			o.body += listing::wash_error(read_step);
		} else {
			o.body += listing::wash_count(static_cast<long>(all.size()));
			if (here == failed) {
				o.body += msg::write_failed;
				o.written.insert(o.written.end(), all.begin(),
				                 all.begin() + static_cast<std::ptrdiff_t>(write));
			} else {
				o.written = o.written + all;
			}
		}
		if (!mi.entry.empty())
			o.body += "\n";
	}
	o.status = failed >= 0 ? 2 : 0;
	return o;
}

// What the lister prints when map `failed` fails at `read_step`.
outcome view_outcome(const subject& s, int failed = -1, const std::string& read_step = "")
{
	outcome o;
	for (std::size_t k = 0; k < s.maps.size(); k++) {
		const map_info& mi = s.maps[k];
		if (!mi.entry.empty())
			o.body += listing::found(mi.entry);
		o.body += static_cast<int>(k) == failed ? listing::view_error(read_step)
		                                        : samples::listing_of(mi.textures);
		if (!mi.entry.empty())
			o.body += "\n";
	}
	return o;
}

// What the checker prints when map `failed` fails at `read_step`: its
// failed step for that map, the checksums of the others, which mipwash
// leaves as they are after it.
outcome check_outcome(const subject& s, int failed = -1, const std::string& read_step = "")
{
	outcome o;
	for (std::size_t k = 0; k < s.maps.size(); k++) {
		const map_info& mi = s.maps[k];
		const int here = static_cast<int>(k);
		if (!mi.entry.empty())
			o.body += listing::found(mi.entry);
		if (here == failed) {
			o.body += listing::view_error(read_step) + check_report::wash_error_line;
		} else {
			o.body += check_report::first_line(check_report::checksums_of(s.data, mi.at));
			if (failed >= 0 && here > failed)
				o.body += check_report::stopped_line;
			else
				o.body += mi.changes +
				          check_report::predicted(s.data, mi.at, samples::present(mi.m, mi.at),
				                                  mi.changed,
				                                  static_cast<int>(samples::present(mi.m).size()));
		}
		if (!mi.entry.empty())
			o.body += "\n";
	}
	o.status = failed >= 0 ? 2 : 1;
	return o;
}

transfer_fault fault(bool write, std::int64_t at, fault_kind kind, std::size_t moved = 0)
{
	return {.write = write, .at = at, .kind = kind, .moved = moved};
}

std::vector<row> read_rows(const subject& s)
{
	std::vector<row> v;
	const outcome clean_wash = wash_outcome(s);
	const outcome clean_view = view_outcome(s);
	const outcome clean_check = check_outcome(s);
	for (const read_record& r : s.reads) {
		outcome wash, view, check;
		if (r.map < 0) {
			wash = {r.wash_message, 2};
			view = {r.view_message};
			check = {r.view_message, 2};
		} else {
			wash = wash_outcome(s, r.map, r.step);
			view = view_outcome(s, r.map, r.step);
			check = check_outcome(s, r.map, r.step);
		}
		const auto add = [&](const std::string& how, std::vector<transfer_fault> faults,
		                     const outcome& w, const outcome& vw, const outcome& c) {
			v.push_back({.name = s.name + "_" + r.name + "Read" + how, .path = s.path, .data = s.data,
			             .faults = std::move(faults), .wash = w, .view = vw, .check = c});
		};
		add("Fails", {fault(false, r.at, fault_kind::fail)}, wash, view, check);
		// A call that moves nothing ends the transfer, as the end of the file does.
		add("MovesNothing", {fault(false, r.at, fault_kind::cut_short, 0)}, wash, view, check);
		add("FailsAfterPartOfIt",
		    {fault(false, r.at, fault_kind::cut_short, 1), fault(false, r.at + 1, fault_kind::fail)},
		    wash, view, check);
		add("IsInterrupted", {fault(false, r.at, fault_kind::interrupt)}, clean_wash, clean_view,
		    clean_check);
		add("IsCutShort", {fault(false, r.at, fault_kind::cut_short, 1)}, clean_wash, clean_view,
		    clean_check);
	}
	return v;
}

std::vector<row> write_rows(const subject& s)
{
	std::vector<row> v;
	const outcome clean = wash_outcome(s);
	for (std::size_t w = 0; w < s.writes.size(); w++) {
		const auto& rec = s.writes[w];
		const map_info& mi = s.maps[static_cast<std::size_t>(rec.map)];
		std::size_t before = 0; // headers of its map written before it
		while (samples::present(mi.m, mi.at)[before] != rec.at)
			before++;
		const outcome failed = wash_outcome(s, rec.map, "", before);
		const auto add = [&](const std::string& how, std::vector<transfer_fault> faults,
		                     const outcome& o) {
			v.push_back({.name = s.name + "_" + rec.name + "Write" + how, .path = s.path,
			             .data = s.data, .faults = std::move(faults), .wash = o});
		};
		add("Fails", {fault(true, rec.at, fault_kind::fail)}, failed);
		add("MovesNothing", {fault(true, rec.at, fault_kind::cut_short, 0)}, failed);
		// 20 bytes went through, the whole name padded; the rest is refused
		// and the original bytes are put back.
		add("FailsAfterPartOfItAndIsPutBack",
		    {fault(true, rec.at, fault_kind::cut_short, 20), fault(true, rec.at + 20, fault_kind::fail)},
		    failed);
		// The same, with the put-back refused too: the 20 bytes stay.
		outcome half = failed;
		half.after = reference::washed(s.data, failed.written);
		const bytes padded = reference::washed(s.data, {rec.at});
		std::copy(padded.begin() + static_cast<std::ptrdiff_t>(rec.at),
		          padded.begin() + static_cast<std::ptrdiff_t>(rec.at + 20),
		          half.after->begin() + static_cast<std::ptrdiff_t>(rec.at));
		if (*half.after == reference::washed(s.data, failed.written))
			throw std::logic_error("the first 20 bytes of " + rec.name + " hold no change");
		add("FailsAfterPartOfItAndThePutBackFails",
		    {fault(true, rec.at, fault_kind::cut_short, 20), fault(true, rec.at + 20, fault_kind::fail),
		     fault(true, rec.at, fault_kind::fail)},
		    half);
		// Refused every time, the put-back included: the header stays as it was.
		transfer_fault always = fault(true, rec.at, fault_kind::fail);
		always.times = 0;
		add("FailsEveryTime", {always}, failed);
		add("IsInterrupted", {fault(true, rec.at, fault_kind::interrupt)}, clean);
		add("IsCutShort", {fault(true, rec.at, fault_kind::cut_short, 20)}, clean);
	}
	return v;
}

std::vector<row> close_rows(const subject& s)
{
	std::vector<row> v;
	// After writes, a refused close is a refused write; the lister and the
	// checker, which write nothing, are not concerned.
	outcome wash = wash_outcome(s);
	wash.body += msg::write_failed;
	wash.status = 2;
	v.push_back({.name = s.name + "_CloseFailsAfterWrites", .path = s.path, .data = s.data,
	             .close_fails = true, .wash = wash, .view = view_outcome(s),
	             .check = check_outcome(s)});
	// A write failure and then a refused close: one report.
	const auto& last = s.writes.back();
	const map_info& mi = s.maps[static_cast<std::size_t>(last.map)];
	v.push_back({.name = s.name + "_WriteAndCloseFail", .path = s.path, .data = s.data,
	             .faults = {fault(true, last.at, fault_kind::fail)}, .close_fails = true,
	             .wash = wash_outcome(s, last.map, "", samples::present(mi.m, mi.at).size() - 1)});
	return v;
}

std::vector<row> all_rows()
{
	std::vector<row> v;
	for (const subject& s : {lone_map(), package()})
		for (const auto& part : {read_rows(s), write_rows(s), close_rows(s)})
			v.insert(v.end(), part.begin(), part.end());
	// A close that fails when nothing was written is no failure.
	const std::vector<fixture::texture> missing = {{"a", 1, 1, true}, {"b", 1, 1, true}};
	const bytes no_headers = fixture::make_map(missing).data;
	v.push_back({.name = "CloseFailsWithoutWrites", .data = no_headers, .close_fails = true,
	             .wash = {{listing::wash_count(0)}}, .view = {{listing::count_line(2, 0)}},
	             .check = {{check_report::first_line(check_report::checksums_of(no_headers)) +
	                        check_report::clean_line}}});
	return v;
}

class IoFaults : public ::testing::TestWithParam<row> {};

TEST_P(IoFaults, Row)
{
	inprocess::expect_row(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Transfers, IoFaults, ::testing::ValuesIn(all_rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);

} // namespace
