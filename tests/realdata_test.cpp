// The tools on the real Quake maps and packages of the real-data folder
// (MIPTOOLS_REALDATA, by default ../shared/realdata; see realdata.h), checked
// against the figures of its MANIFEST.md, and mipcheck's checksums against
// those that a real QuakeWorld server quoted for the same maps. Skipped,
// saying so, when the folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "listing.h"
#include "realdata.h"
#include "reference.h"

namespace {

namespace fs = std::filesystem;
using fixture::bytes;

const std::string realdata = realdata_folder();

// ---- MANIFEST.md -------------------------------------------------------------

std::string trim(const std::string& s)
{
	const auto b = s.find_first_not_of(" \t");
	if (b == std::string::npos)
		return "";
	const auto e = s.find_last_not_of(" \t");
	std::string t = s.substr(b, e - b + 1);
	if (t.size() >= 2 && t.front() == '`' && t.back() == '`')
		t = t.substr(1, t.size() - 2);
	return t;
}

std::vector<std::string> cells(const std::string& line)
{
	std::vector<std::string> v;
	std::stringstream ss(line);
	std::string cell;
	std::getline(ss, cell, '|'); // before the first bar
	while (std::getline(ss, cell, '|'))
		v.push_back(trim(cell));
	if (!v.empty() && v.back().empty())
		v.pop_back();
	return v;
}

// The rows of the table under the heading that starts with `heading`,
// as maps from column name to cell.
std::vector<std::map<std::string, std::string>> table(const std::string& text,
                                                      const std::string& heading)
{
	std::vector<std::map<std::string, std::string>> rows;
	std::stringstream ss(text);
	std::string line;
	bool in_section = false;
	std::vector<std::string> columns;
	while (std::getline(ss, line)) {
		if (line.rfind("## ", 0) == 0) {
			in_section = line.rfind("## " + heading, 0) == 0;
			columns.clear();
			continue;
		}
		if (!in_section || line.rfind("|", 0) != 0)
			continue;
		auto c = cells(line);
		if (columns.empty()) {
			columns = c;
			continue;
		}
		if (!c.empty() && c[0].rfind("---", 0) == 0)
			continue;
		std::map<std::string, std::string> row;
		for (std::size_t i = 0; i < columns.size() && i < c.size(); i++)
			row[columns[i]] = c[i];
		rows.push_back(row);
	}
	return rows;
}

std::string read_text(const std::string& path)
{
	std::ifstream f(path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

// ---- the records, as the tests' reference reader sees them ---------------------

// File positions of the texture headers of the map at bspofs, one per
// entry, -1 for missing ones; empty when the map is not a readable bsp29.
std::vector<std::int64_t> texture_headers(const bytes& f, std::int64_t bspofs)
{
	std::vector<std::int64_t> v;
	if (const auto m = reference::read_map(f, bspofs))
		for (const reference::texture& t : m->entries)
			v.push_back(t.at);
	return v;
}

// The headers that the cleaner rewrites in a file: those of the lone map, or
// of each map entry of a package in directory order, up to the first map
// that it cannot clean (unreadable, or without entries), after which it
// writes nothing more.
std::vector<std::int64_t> cleaned_headers(const std::string& rel, const bytes& f)
{
	std::vector<std::int64_t> bspofs;
	if (rel.size() > 4 && rel.substr(rel.size() - 4) == ".pak") {
		if (const auto dir = reference::read_directory(f))
			for (const reference::entry& e : *dir)
				if (reference::is_map_name(e.name))
					bspofs.push_back(e.filepos);
	} else {
		bspofs.push_back(0);
	}
	std::vector<std::int64_t> v;
	for (const std::int64_t at : bspofs) {
		const auto m = reference::read_map(f, at);
		if (!m || m->nummiptex <= 0)
			break;
		for (const std::int64_t h : m->present())
			v.push_back(h);
	}
	return v;
}

std::string hex(const bytes& f, std::int64_t at, std::size_t n)
{
	static const char* digits = "0123456789abcdef";
	std::string s;
	for (std::size_t i = 0; i < n; i++) {
		const unsigned char c = f[static_cast<std::size_t>(at) + i];
		s += digits[c >> 4];
		s += digits[c & 15];
	}
	return s;
}

// ---- the fixture ---------------------------------------------------------------

class RealData : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (!fs::is_directory(realdata))
			GTEST_SKIP() << "real data folder " << realdata
			             << " is absent (set MIPTOOLS_REALDATA); real-data tests skipped";
		const std::string manifest = realdata + "/MANIFEST.md";
		if (!fs::is_regular_file(manifest))
			GTEST_SKIP() << "no MANIFEST.md in " << realdata << "; real-data tests skipped";
		text_ = read_text(manifest);
		for (auto& row : table(text_, "Files"))
			files_[row["path"]] = row;
	}

	std::string full(const std::string& rel) const { return realdata + "/" + rel; }

	// Runs mipview on a file and returns its output after the banner and
	// the "*** Processing" line.
	std::string view_body(const std::string& path) const
	{
		auto r = harness::run(MIPVIEW_PATH, {path});
		EXPECT_EQ(r.status, 0) << path;
		const std::string head = listing::mipview_banner + listing::processing(path);
		EXPECT_EQ(r.out.substr(0, head.size()), head) << path;
		return r.out.size() >= head.size() ? r.out.substr(head.size()) : std::string();
	}

	// The .bsp and .pak files of the folder, relative to it, sorted.
	std::vector<std::string> data_files() const
	{
		std::vector<std::string> v;
		for (const auto& e : fs::recursive_directory_iterator(realdata)) {
			if (!e.is_regular_file())
				continue;
			const std::string ext = e.path().extension().string();
			if (ext == ".bsp" || ext == ".pak")
				v.push_back(fs::relative(e.path(), realdata).generic_string());
		}
		std::sort(v.begin(), v.end());
		return v;
	}

	std::string text_;
	std::map<std::string, std::map<std::string, std::string>> files_;
};

TEST_F(RealData, ManifestDescribesEveryDataFile)
{
	ASSERT_FALSE(files_.empty()) << "no rows read from the manifest's Files table";
	for (const auto& rel : data_files()) {
		ASSERT_TRUE(files_.count(rel)) << rel << " has no row in MANIFEST.md";
		EXPECT_EQ(std::to_string(fs::file_size(full(rel))), files_[rel]["size"]) << rel;
	}
	for (const auto& [rel, row] : files_)
		EXPECT_TRUE(fs::is_regular_file(full(rel))) << rel << " is in MANIFEST.md but absent";
}

// Every file of the folder, data or not, is listed without a crash, with
// status 0 and with the message its kind calls for.
TEST_F(RealData, EveryFileListed)
{
	const std::string none = "Error: fileformat #0 can not be processed, please contact the author\n";
	// The packages whose directory the manifest does not count.
	const std::map<std::string, std::string> special = {
		{"TrenchBroom-TrenchBroom/dkpak_truncated.pak", "Error: couldn't read pack directory\n"},
		{"TrenchBroom-TrenchBroom/dkpak_rle.pak", ""},
		{"joshuaskelly-vgio/hrot/test.pak", "Error: mismatch of extension and fileformat\n"},
	};
	int listed = 0;
	for (const auto& e : fs::recursive_directory_iterator(realdata)) {
		if (!e.is_regular_file())
			continue;
		const std::string path = e.path().string();
		const std::string rel = fs::relative(e.path(), realdata).generic_string();
		const std::string ext = e.path().extension().string();
		const std::string body = view_body(path);
		listed++;
		SCOPED_TRACE(rel);
		if (ext != ".bsp" && ext != ".pak") {
			EXPECT_EQ(body, none);
			continue;
		}
		ASSERT_TRUE(files_.count(rel));
		const auto& row = files_.at(rel);
		if (special.count(rel)) {
			EXPECT_EQ(body, special.at(rel));
		} else if (row.at("kind") == "bsp29") {
			const long num = std::stol(row.at("num"));
			const long present = std::stol(row.at("present"));
			auto lines = listing::lines_of(body);
			ASSERT_EQ(lines.size(), static_cast<std::size_t>(present) + 1) << body;
			EXPECT_EQ(lines[0], listing::count_line(num, present));
			for (std::size_t i = 1; i < lines.size(); i++) {
				EXPECT_TRUE(listing::is_texture_line(lines[i])) << lines[i];
				EXPECT_EQ(lines[i].size(), 71u) << lines[i];
			}
		} else if (ext == ".bsp") {
			// Not a version-29 map: stopped by the header read or the version.
			EXPECT_EQ(body, std::stoul(row.at("size")) < 124 ? "Error: couldn't read bsp header\n"
			                                                 : "Error: unknown BSP version\n");
		} else {
			ASSERT_EQ(row.at("kind"), "pak");
			const long maps = std::stol(row.at(".bsp"));
			long found = 0;
			for (const auto& line : listing::lines_of(body))
				if (line.rfind("Found map \"", 0) == 0)
					found++;
			EXPECT_EQ(found, maps) << body;
			if (maps == 0) {
				EXPECT_EQ(body, "");
			}
		}
	}
	EXPECT_GE(listed, static_cast<int>(files_.size()));
}

// The texture lines agree with an independent reading of the headers.
TEST_F(RealData, TextureLinesMatchTheHeaders)
{
	for (const auto& [rel, row] : files_) {
		if (row.at("kind") != "bsp29")
			continue;
		SCOPED_TRACE(rel);
		const auto m = reference::read_map(fixture::read_file(full(rel)), 0);
		ASSERT_TRUE(m);
		ASSERT_EQ(m->entries.size(), std::stoul(row.at("num")));
		std::string want;
		long present = 0;
		for (const reference::texture& t : m->entries) {
			if (t.at < 0)
				continue;
			present++;
			want += listing::texture_line(t.name_field, t.width, t.height);
		}
		EXPECT_EQ(present, std::stol(row.at("present")));
		EXPECT_EQ(view_body(full(rel)),
		          listing::count_line(static_cast<long>(m->entries.size()), present) + want);
	}
}

// librequake-maps.pak holds eight maps; each is listed as the same map alone.
TEST_F(RealData, LibreQuakePackageListsItsEightMaps)
{
	const std::string rel = "Ademan-LibreQuake/librequake-maps.pak";
	if (!fs::is_regular_file(full(rel)))
		GTEST_SKIP() << rel << " is absent";
	const char* names[] = {"start", "LQ_greenwood", "axe", "b_bh100", "maphacks", "lqdm10_a3", "25hp", "fw"};
	std::string want;
	for (const char* n : names) {
		const std::string name = n;
		// fw.bsp is 12 bytes alone; inside the package the bytes after it fill
		// its header, whose version (0) is then rejected.
		const std::string body = name == "fw" ? "Error: unknown BSP version\n"
		                                      : view_body(full("Ademan-LibreQuake/" + name + ".bsp"));
		want += "Found map \"maps/" + name + ".bsp\" " + body + "\n";
	}
	const std::string got = view_body(full(rel));
	EXPECT_EQ(got, want);
	long found = 0;
	for (const auto& line : listing::lines_of(got))
		found += line.rfind("Found map \"", 0) == 0;
	EXPECT_EQ(found, 8);
}

// The cleaner on scratch copies: its counts are the lister's, the listing
// after cleaning is the one before (16-byte names lose their last
// character), cleaning twice is cleaning once, each name field ends up
// padded, and no other byte changes.
TEST_F(RealData, CleanerOnScratchCopies)
{
	harness::scratch_dir dir;
	harness::run_options yes;
	yes.input = "y\n";
	for (const auto& rel : data_files()) {
		SCOPED_TRACE(rel);
		const bytes original = fixture::read_file(full(rel));
		const std::string copy = dir.path(fs::path(rel).filename().string());
		fixture::write_file(copy, original);

		const std::string before = view_body(copy);
		auto once = harness::run(MIPWASH_PATH, {copy}, yes);
		const bytes cleaned = fixture::read_file(copy);
		auto twice = harness::run(MIPWASH_PATH, {copy}, yes);
		EXPECT_EQ(fixture::read_file(copy), cleaned) << "cleaning twice differs from once";
		EXPECT_EQ(twice.out, once.out);
		EXPECT_EQ(twice.status, once.status);
		ASSERT_EQ(cleaned.size(), original.size());

		std::vector<long> present;
		for (const auto& c : listing::view_counts(before))
			present.push_back(c.present);
		EXPECT_EQ(listing::wash_counts(once.out), present) << once.out;
		EXPECT_EQ(view_body(copy), listing::after_cleaning(before));

		// Name fields padded, everything else unchanged; a map that the
		// cleaner rejects, and every map after it, as it was.
		EXPECT_EQ(reference::difference(cleaned, reference::washed(original, cleaned_headers(rel, original))),
		          "");
	}
}

// The cleaner's report of each file, written out here, and how many names it
// changed (those with bytes after their end).
TEST_F(RealData, CleanerReportOfEachFile)
{
	const auto lines = [](long n) { return listing::wash_count(n); };
	const std::string version = listing::wash_error(listing::step::version);
	const auto found = listing::found;
	const std::string lq_maps =
		found("maps/start.bsp") + lines(22) + "\n" + found("maps/LQ_greenwood.bsp") + lines(24) +
		"\n" + found("maps/axe.bsp") + lines(2) + "\n" + found("maps/b_bh100.bsp") + lines(9) +
		"\n" + found("maps/maphacks.bsp") + lines(81) + "\n" + found("maps/lqdm10_a3.bsp") +
		lines(6) + "\n" + found("maps/25hp.bsp") + lines(5) + "\n" + found("maps/fw.bsp") +
		version + "\n"; // 12 bytes, but the package goes on after them
	const struct {
		std::string file;
		std::string tail;
		int status;
		int dirty;
	} cases[] = {
		{"Ademan-LibreQuake/axe.bsp", lines(2), 0, 2},
		{"Ademan-LibreQuake/25hp.bsp", lines(5), 0, 0},
		{"Ademan-LibreQuake/b_bh100.bsp", lines(9), 0, 0},
		{"Ademan-LibreQuake/LQ_greenwood.bsp", lines(24), 0, 5},
		{"Ademan-LibreQuake/lq_nolcoz.bsp", lines(82), 0, 2},
		{"Ademan-LibreQuake/maphacks.bsp", lines(81), 0, 0},
		{"Ademan-LibreQuake/start.bsp", lines(22), 0, 0},
		{"Ademan-LibreQuake/lqdm10_a3.bsp", lines(6), 0, 0},
		{"Ademan-LibreQuake/fw.bsp", listing::wash_error(listing::step::header), 2, 0},
		{"Ademan-LibreQuake/librequake-maps.pak", lq_maps, 2, 7},
		{"ericwa-ericw-tools/q1_cube.bsp", lines(2), 0, 0},
		{"ericwa-ericw-tools/q1_detail_fence2.bsp", lines(3), 0, 0},
		{"joshuaskelly-vgio/quake2/test.bsp", version, 2, 0},
		{"joshuaskelly-vgio/hrot/test.pak", listing::msg::wash_mismatch, 2, 0},
		{"TrenchBroom-TrenchBroom/cube.bsp", lines(0), 0, 0},
		{"TrenchBroom-TrenchBroom/hl.bsp", version, 2, 0},
		{"TrenchBroom-TrenchBroom/invalid_version.bsp", version, 2, 0},
		{"TrenchBroom-TrenchBroom/dkpak_truncated.pak", listing::msg::pack_directory, 2, 0},
		{"Noxmore-qbsp/example-bsp2.bsp", version, 2, 0},
		{"Noxmore-qbsp/example-bsp29.bsp", lines(4), 0, 0},
		{"Noxmore-qbsp/example-halflife.bsp", version, 2, 0},
		{"Noxmore-qbsp/example-qbism.bsp", version, 2, 0},
		{"Noxmore-qbsp/example-quake2.bsp", version, 2, 0},
		{"Noxmore-qbsp/lq_e0m1.bsp", lines(0), 0, 0},
		{"shpuld-7dfps2020/test.bsp", lines(2), 0, 2},
		{"shpuld-7dfps2020/pak0.pak", "", 0, 0},
		{"PlayerLegend-cleanbase/pak2.pak", "", 0, 0},
	};
	harness::scratch_dir dir;
	harness::run_options yes;
	yes.input = "y\n";
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		ASSERT_TRUE(fs::is_regular_file(full(c.file)));
		const std::string copy = dir.path(fs::path(c.file).filename().string());
		const bytes before = fixture::read_file(full(c.file));
		fixture::write_file(copy, before);
		const auto r = harness::run(MIPWASH_PATH, {copy}, yes);
		EXPECT_EQ(r.out, listing::mipwash_prompt + listing::processing(copy) + c.tail);
		EXPECT_EQ(r.status, c.status);
		const bytes after = fixture::read_file(copy);
		int dirty = 0;
		for (const std::int64_t h : cleaned_headers(c.file, before)) {
			const auto at = static_cast<std::ptrdiff_t>(h);
			dirty += !std::equal(after.begin() + at, after.begin() + at + 16, before.begin() + at);
		}
		EXPECT_EQ(dirty, c.dirty);
	}
}

// The dirty names that MANIFEST.md lists: found as listed in the original
// file, clean after the cleaner has run on a copy, and the per-file dirty
// counts agree.
TEST_F(RealData, DirtyNamesBecomeClean)
{
	const auto dirty = table(text_, "Dirty names");
	ASSERT_FALSE(dirty.empty()) << "no rows read from the manifest's Dirty names table";
	harness::scratch_dir dir;
	harness::run_options yes;
	yes.input = "y\n";
	std::map<std::string, long> per_file;
	for (const auto& row : dirty) {
		const std::string rel = row.at("file");
		SCOPED_TRACE(rel + " texture " + row.at("texture index"));
		ASSERT_TRUE(row.at("pak entry").empty()) << "dirty names inside packages are not handled here";
		per_file[rel]++;
		const bytes original = fixture::read_file(full(rel));
		const auto heads = texture_headers(original, 0);
		const std::size_t index = std::stoul(row.at("texture index"));
		ASSERT_LT(index, heads.size());
		ASSERT_GE(heads[index], 0);
		EXPECT_EQ(hex(original, heads[index], 16), row.at("raw 16 bytes"));

		const std::string copy = dir.path("dirty.bsp");
		fixture::write_file(copy, original);
		ASSERT_EQ(harness::run(MIPWASH_PATH, {copy}, yes).status, 0);
		const bytes cleaned = fixture::read_file(copy);
		std::string want_hex;
		const std::string name = row.at("name");
		want_hex = hex(bytes(name.begin(), name.end()), 0, name.size());
		want_hex.resize(32, '0');
		EXPECT_EQ(hex(cleaned, heads[index], 16), want_hex);
	}
	for (const auto& [rel, row] : files_) {
		if (row.at("kind") != "bsp29")
			continue;
		const long listed = per_file.count(rel) ? per_file[rel] : 0;
		EXPECT_EQ(std::stol(row.at("dirty")), listed) << rel;
		// The same count from the file itself: names with a non-zero byte
		// after their first zero byte.
		const bytes f = fixture::read_file(full(rel));
		long found = 0;
		for (auto at : texture_headers(f, 0)) {
			if (at < 0)
				continue;
			const std::string field(f.begin() + static_cast<std::ptrdiff_t>(at),
			                        f.begin() + static_cast<std::ptrdiff_t>(at + 16));
			const std::size_t z = field.find('\0');
			found += z != std::string::npos && field.find_first_not_of('\0', z) != std::string::npos;
		}
		EXPECT_EQ(found, listed) << rel;
	}
}

// ---- the checksums that the server quoted -------------------------------------

struct sums {
	std::int32_t checksum = 0;
	std::int32_t checksum2 = 0;
	bool operator==(const sums&) const = default;
};

std::ostream& operator<<(std::ostream& os, const sums& s)
{
	return os << s.checksum << "/" << s.checksum2;
}

// What mipcheck printed for one map: its checksums now and those it
// predicts after cleaning (its checksums now where cleaning changes
// nothing); each absent when its line is.
struct told {
	std::optional<sums> now;
	std::optional<sums> after;
};

// mipcheck's report on a file, by map: under "" for a lone map, under the
// entry's name for a map inside a package.
std::map<std::string, told> told_by(const std::string& out)
{
	static const std::regex first(R"re((?:Found map "(.*)" )?checksums (-?\d+) (-?\d+))re");
	static const std::regex after(R"re(after cleaning: checksums (-?\d+) (-?\d+) \(.*\))re");
	const auto pair = [](const std::smatch& m, std::size_t at) {
		return sums{static_cast<std::int32_t>(std::stol(m[at].str())),
		            static_cast<std::int32_t>(std::stol(m[at + 1].str()))};
	};
	std::map<std::string, told> maps;
	told* current = nullptr;
	for (std::string line : listing::lines_of(out)) {
		if (!line.empty() && line.back() == '\n')
			line.pop_back();
		std::smatch m;
		if (std::regex_match(line, m, first)) {
			current = &maps[m[1].str()];
			current->now = pair(m, 2);
		} else if (current != nullptr && std::regex_match(line, m, after)) {
			current->after = pair(m, 1);
		} else if (current != nullptr && line == "clean: cleaning changes nothing") {
			current->after = current->now;
		}
	}
	return maps;
}

// Whether the bytes at `at` begin the header of a map that a QuakeWorld
// server loads: version 29 or 30, BSP2 or 2PSB.
bool is_served_map(const bytes& f, std::int64_t at)
{
	if (at < 0 || static_cast<std::size_t>(at) + 124 > f.size())
		return false;
	const std::int32_t version = *reference::s32_at(f, at);
	return version == 29 || version == 30 || version == 0x32505342 || version == 0x42535032;
}

// Every map of the folder that a server loads, lone or inside a package.
std::set<std::pair<std::string, std::string>> maps_in(const std::string& folder,
                                                       const std::vector<std::string>& files)
{
	std::set<std::pair<std::string, std::string>> v;
	for (const auto& rel : files) {
		const bytes f = fixture::read_file(folder + "/" + rel);
		if (rel.substr(rel.size() - 4) == ".bsp" && is_served_map(f, 0))
			v.insert({rel, ""});
		if (rel.substr(rel.size() - 4) == ".pak")
			if (const auto dir = reference::read_directory(f))
				for (const reference::entry& e : *dir)
					if (reference::is_map_name(e.name) && is_served_map(f, e.filepos))
						v.insert({rel, e.name});
	}
	return v;
}

// mipcheck's checksums of every real map, before and after cleaning, against
// those that Debian's mvdsv 0.35 with ktx quoted for the same bytes when a
// client sent it a wrong checksum ("Map model file does not match
// (maps/NAME.bsp), SENT != CHECKSUM/CHECKSUM2"), as the engine test runs
// it: the original file and the one that mipwash left, a lone map served as
// maps/NAME.bsp and a package as pak0.pak.
// The figures are written here, not computed, so that they hold mipcheck
// to the server and not to a second copy of its own rule. The server takes
// no map whose name has a hyphen, so example-bsp29.bsp was served as
// example_bsp29.bsp; the files that are no map that the server loads have no
// row, as mipcheck gives no checksums for them. The BSP2 and version-30 maps
// have no checksums after cleaning: mipwash refuses them and leaves them as
// they are, and mipcheck says so.
TEST_F(RealData, ChecksumsAsTheServerQuotedThem)
{
	const struct {
		std::string file;
		std::string entry; // "" for a lone map
		sums before;
		std::optional<sums> after; // none: mipwash refuses the map
		std::string version = {};  // a refused map's version, as its line names it
	} quoted[] = {
		{"Ademan-LibreQuake/25hp.bsp", "", {-56094797, -447072049}, sums{-56094797, -447072049}},
		{"Ademan-LibreQuake/LQ_greenwood.bsp", "", {549176734, 488943099}, sums{-1869370383, -1391672428}},
		{"Ademan-LibreQuake/axe.bsp", "", {-1498698847, -438267623}, sums{2120914462, 1025617062}},
		{"Ademan-LibreQuake/b_bh100.bsp", "", {1411422757, -214602445}, sums{1411422757, -214602445}},
		{"Ademan-LibreQuake/lq_nolcoz.bsp", "", {-1163005583, -1415736460}, sums{-1828182062, -2110241321}},
		{"Ademan-LibreQuake/lqdm10_a3.bsp", "", {-1662756611, 851539616}, sums{-1662756611, 851539616}},
		{"Ademan-LibreQuake/maphacks.bsp", "", {-1313063262, -1040965697}, sums{-1313063262, -1040965697}},
		{"Ademan-LibreQuake/start.bsp", "", {-1942577522, 1734503702}, sums{-1942577522, 1734503702}},
		{"Ademan-LibreQuake/librequake-maps.pak", "maps/start.bsp", {-1942577522, 1734503702},
		 sums{-1942577522, 1734503702}},
		{"Ademan-LibreQuake/librequake-maps.pak", "maps/LQ_greenwood.bsp", {549176734, 488943099},
		 sums{-1869370383, -1391672428}},
		{"Ademan-LibreQuake/librequake-maps.pak", "maps/axe.bsp", {-1498698847, -438267623},
		 sums{2120914462, 1025617062}},
		{"Ademan-LibreQuake/librequake-maps.pak", "maps/b_bh100.bsp", {1411422757, -214602445},
		 sums{1411422757, -214602445}},
		{"Ademan-LibreQuake/librequake-maps.pak", "maps/maphacks.bsp", {-1313063262, -1040965697},
		 sums{-1313063262, -1040965697}},
		{"Ademan-LibreQuake/librequake-maps.pak", "maps/lqdm10_a3.bsp", {-1662756611, 851539616},
		 sums{-1662756611, 851539616}},
		{"Ademan-LibreQuake/librequake-maps.pak", "maps/25hp.bsp", {-56094797, -447072049},
		 sums{-56094797, -447072049}},
		{"Noxmore-qbsp/example-bsp29.bsp", "", {-23379552, -1002606078}, sums{-23379552, -1002606078}},
		{"Noxmore-qbsp/lq_e0m1.bsp", "", {-465424490, 1497047237}, sums{-465424490, 1497047237}},
		{"TrenchBroom-TrenchBroom/cube.bsp", "", {-111726242, -1291521033}, sums{-111726242, -1291521033}},
		{"ericwa-ericw-tools/q1_cube.bsp", "", {62474444, -1413390231}, sums{62474444, -1413390231}},
		{"ericwa-ericw-tools/q1_detail_fence2.bsp", "", {563352905, -1700025340},
		 sums{563352905, -1700025340}},
		{"shpuld-7dfps2020/test.bsp", "", {1873478481, 1113697553}, sums{856349528, 515929368}},
		{"Noxmore-qbsp/example-bsp2.bsp", "", {-772586351, 719859149}, std::nullopt, "BSP2"},
		{"Noxmore-qbsp/example-halflife.bsp", "", {1480993503, 318686189}, std::nullopt, "version 30"},
		{"TrenchBroom-TrenchBroom/hl.bsp", "", {1691839687, -774121883}, std::nullopt, "version 30"},
	};
	// The rows are every map of the folder: a map added to it needs its row.
	std::set<std::pair<std::string, std::string>> rows;
	for (const auto& q : quoted)
		rows.insert({q.file, q.entry});
	EXPECT_EQ(rows, maps_in(realdata, data_files()));

	harness::scratch_dir dir;
	harness::run_options yes;
	yes.input = "y\n";
	std::map<std::string, std::pair<std::map<std::string, told>, std::map<std::string, told>>> reports;
	for (const auto& q : quoted) {
		SCOPED_TRACE(q.file + (q.entry.empty() ? "" : ": " + q.entry));
		if (!reports.count(q.file)) {
			ASSERT_TRUE(fs::is_regular_file(full(q.file)));
			const std::string copy = dir.path(fs::path(q.file).filename().string());
			fixture::write_file(copy, fixture::read_file(full(q.file)));
			const auto before = harness::run(MIPCHECK_PATH, {copy});
			harness::run(MIPWASH_PATH, {copy}, yes);
			const auto after = harness::run(MIPCHECK_PATH, {copy});
			reports[q.file] = {told_by(before.out), told_by(after.out)};
			if (!q.version.empty()) {
				// The whole report of a lone map that mipwash refuses, before
				// and after its run, which changed nothing.
				const std::string head = listing::mipcheck_banner + listing::processing(copy);
				const std::string body = "checksums " + std::to_string(q.before.checksum) + " " +
				                         std::to_string(q.before.checksum2) + "\n" + q.version +
				                         " map: mipwash and mipview read version 29 maps only\n"
				                         "not cleaned: mipwash reports an error for this map\n";
				EXPECT_EQ(before.out, head + body);
				EXPECT_EQ(before.status, 2);
				EXPECT_EQ(after.out, before.out);
				EXPECT_EQ(fixture::read_file(copy), fixture::read_file(full(q.file)));
			}
		}
		const auto& [original, cleaned] = reports.at(q.file);
		ASSERT_TRUE(original.count(q.entry) && cleaned.count(q.entry)) << "mipcheck gave no checksums";
		EXPECT_EQ(original.at(q.entry).now, q.before) << "the original's";
		EXPECT_EQ(original.at(q.entry).after, q.after) << "predicted for after cleaning";
		EXPECT_EQ(cleaned.at(q.entry).now, q.after.value_or(q.before)) << "the cleaned file's";
		EXPECT_EQ(cleaned.at(q.entry).after, q.after) << "the cleaned file is not clean";
	}
}

} // namespace
