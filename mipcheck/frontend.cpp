// The checker's flavour of the shared dispatch and its run: the command line,
// each file or folder given in turn, its text or its JSON Lines, and the exit
// status made of what it found for each map.
#include "mipcheck/mipcheck.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "common/output.h"
#include "mipcheck/json.h"
#include "mipcheck/options.h"
#include "mipcheck/paths.h"

namespace mipcheck {

const tool_flavour flavour = {
	.name = "MipCheck",
	.mode = open_mode::read,
	.package = {
		.report_signature_read = false,
		.empty_allocation_fails = false,
		.mismatch_message = "Error: mismatch of extension and fileformat\n",
	},
};

namespace {

// True when the map is checked and its cleaning predicted whole.
bool fully_told(const map_outcome& o)
{
	return o.checksummed && (o.last == verdict::clean || o.last == verdict::changes);
}

} // namespace

int file_status(const file_report& report, const std::vector<map_outcome>& maps)
{
	if (report.result != file_result::done || !std::all_of(maps.begin(), maps.end(), fully_told))
		return 2;
	return std::any_of(maps.begin(), maps.end(),
	                   [](const map_outcome& o) { return o.last == verdict::changes; })
	           ? 1
	           : 0;
}

namespace {

void print(std::string_view text)
{
	out_write(text.data(), text.size());
}

} // namespace

std::string bare_message(std::string_view message)
{
	for (const std::string_view prefix : {"Warning: ", "Error: "})
		if (message.substr(0, prefix.size()) == prefix)
			message.remove_prefix(prefix.size());
	if (!message.empty() && message.back() == '\n')
		message.remove_suffix(1);
	return std::string(message);
}

namespace {

std::string_view verdict_name(verdict v)
{
	switch (v) {
	case verdict::unknown:
		return "unknown";
	case verdict::wash_error:
		return "refused";
	case verdict::stopped:
		return "stopped";
	case verdict::clean:
		return "clean";
	case verdict::changes:
		break;
	}
	return "changes";
}

} // namespace

json_map json_of(const std::string& file, const map_outcome& o)
{
	json_map j;
	j.file = file;
	if (o.in_package)
		j.entry = o.entry;
	if (o.checksummed)
		j.before = o.before;
	else
		j.error = o.error;
	j.changes = o.changes;
	for (const collision_note& n : o.notes)
		j.notes.push_back(n.name);
	// The last line gives N where cleaning changes bytes.
	if (o.last == verdict::changes || o.read_whole)
		j.present = o.present;
	j.verdict = verdict_name(o.last);
	if (o.predicted)
		j.after = o.after;
	else if (o.last == verdict::clean && o.checksummed)
		j.after = o.before;
	return j;
}

namespace {

void print_json_line(const std::string& line)
{
	discard_output(false);
	print(line);
	print("\n");
	discard_output(true);
}

// What the run has found so far.
struct tally {
	int worst = 0;
	std::size_t files = 0;
	std::size_t with_status[3] = {};

	void add(int status)
	{
		files++;
		with_status[status]++;
		worst = std::max(worst, status);
	}
};

// A folder given that yields no file to check, or that could not be read
// whole, as its own section.
int report_folder(const path_item& item, bool json)
{
	const char* message = item.folder_empty ? "Error: no .bsp or .pak file in this folder\n"
	                                        : "Error: this folder could not be read whole\n";
	out_printf("*** Processing \"%s\"\n", item.path.c_str());
	out_printf("%s", message);
	if (json)
		print_json_line(json_file_line({item.path, 2, bare_message(message)}));
	return 2;
}

int check_file(const std::string& path, bool json, const file_opener& files,
               std::vector<map_outcome>& all)
{
	checker check;
	check.keep_changes = json;
	if (json)
		check.on_outcome = [&path](const map_outcome& o) { print_json_line(json_map_line(json_of(path, o))); };
	const file_report report = process_file(path.c_str(), flavour, check, files);
	const int status = file_status(report, check.outcomes);
	if (json) {
		std::optional<std::string> error;
		if (report.message)
			error = bare_message(report.message);
		print_json_line(json_file_line({path, status, error}));
	}
	std::move(check.outcomes.begin(), check.outcomes.end(), std::back_inserter(all));
	return status;
}

int check_paths(const command& cmd, const file_opener& files, std::vector<map_outcome>& all)
{
	// JSON Lines are all that a run with --json prints.
	if (cmd.json)
		discard_output(true);
	else
		print_banner(flavour);
	tally t;
	for (const path_item& item : expand_paths(expand_wildcards(cmd.paths))) {
		if (item.folder_empty || item.unreadable) {
			t.add(report_folder(item, cmd.json));
			continue;
		}
		t.add(check_file(item.path, cmd.json, files, all));
	}
	discard_output(false);
	if (!cmd.json && t.files > 1)
		out_printf("summary: %lu files, status 0: %lu, status 1: %lu, status 2: %lu\n",
		           static_cast<unsigned long>(t.files), static_cast<unsigned long>(t.with_status[0]),
		           static_cast<unsigned long>(t.with_status[1]),
		           static_cast<unsigned long>(t.with_status[2]));
	return t.worst;
}

} // namespace

run_result run(int argc, const char* const* argv, const file_opener& files)
{
	const command cmd = parse_command(argc, argv);
	run_result r;
	switch (cmd.what) {
	case command::action::help:
		print(help_text());
		r.status = 0;
		break;
	case command::action::version:
		print(version_text());
		r.status = 0;
		break;
	case command::action::usage:
		if (!cmd.json)
			print_banner(flavour);
		print(usage_text());
		r.status = 2;
		break;
	case command::action::check:
		r.status = check_paths(cmd, files, r.maps);
		break;
	}
	// A report that could not be written out must not pass for a verdict.
	if (!output_flushed())
		r.status = 2;
	return r;
}

} // namespace mipcheck
