// The texts that every tool prints around its work: the banner and the usage.
#include "common/output.h"
#include "common/dispatch.h"

void print_banner(const tool_flavour& tool)
{
	out_printf("%s\n", tool.name);
	out_printf("Part of miptools, free software under the MIT license.\n\n");
}

void print_usage(const tool_flavour& tool)
{
	out_printf("Usage: %s <bsp or pak file>\n", tool.name);
	out_printf("%s", MIPTOOLS_CONTACT_TEXT);
}
