// The cleaner's front-end pieces: its flavour of the shared dispatch, the
// yes/no question, the file's end and its run.
#include "mipwash/mipwash.h"

#include "common/output.h"

namespace mipwash {

const tool_flavour flavour = {
	.name = "MipWash",
	.mode = open_mode::read_write,
	.package = {
		.report_signature_read = true,
		.empty_allocation_fails = true,
		.mismatch_message =
			"Error: mismatch of extension and fileformat (something has changed during run)\n",
	},
};

void cleaner::report_write_error()
{
	flag_error = 2;
	if (write_error_reported_)
		return;
	write_error_reported_ = true;
	out_printf("- Error: couldn't write texture header\n");
}

int confirm(const char* question, std::FILE* in)
{
	out_printf("%s [Y/N] ", question);
	std::fflush(output());
	char answer = 0;
	do {
		const int c = std::getc(in);
		if (c == EOF) {
			// No answer will come; end the prompt's line and do nothing.
			out_printf("\n");
			return 0;
		}
		answer = static_cast<char>(c);
		if (answer >= 'a' && answer <= 'z')
			answer = static_cast<char>(answer - 'a' + 'A');
	} while (answer != 'Y' && answer != 'N');
	return answer == 'Y' ? 1 : 0;
}

file_report cleaner::wash_file(const char* path, const file_opener& files)
{
	write_error_reported_ = false;
	file_report report = process_file(path, flavour, *this, files);
	switch (report.result) {
	case file_result::done:
	case file_result::not_opened:
	case file_result::unknown_type:
		break;
	case file_result::error:
		flag_error = 2;
		break;
	case file_result::close_failed:
		report_write_error();
		break;
	}
	return report;
}

int run(int argc, const char* const* argv, std::FILE* in, const file_opener& files)
{
	cleaner run;
	print_banner(flavour);
	if (argc != 2) {
		print_usage(flavour);
		run.flag_error = 2;
	} else {
		out_printf("Warning!!! ALL textures will be padded with 0x00\n");
		out_printf("which may cause problems with QW's map checksumming.\n");
		if (confirm("\nDo you wish to proceed?", in))
			(void)run.wash_file(argv[1], files);
	}
	// Output that could not be written out (a full disk, a broken pipe with
	// SIGPIPE ignored) must not end as a success.
	if (!output_flushed())
		run.flag_error = 2;
	return run.flag_error;
}

} // namespace mipwash
