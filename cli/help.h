// Help texts of the tarvisk program, one per command.
#pragma once

namespace cli {

// Raw string literal: line breaks and spaces reach the terminal as typed, and no backslash escapes
// work inside it. It starts with NAME right after the opening parenthesis so that no blank line
// comes first, and it ends with a line break so that the shell prompt starts on a new line. A
// closing parenthesis directly followed by a double quote would end the literal early. The
// commands listed here have their own texts below, so a changed synopsis has to be changed in both
// places, and exit status 5 is also quoted by kHelpPrint and kHelpDemo.
inline constexpr const char* kHelpMain = R"(NAME
    tarvisk - print images with the Tarvisk halftoning library

SYNOPSIS
    tarvisk print INPUT -o OUTDIR [options]   halftone an image into dye planes and a preview
    tarvisk info                              products, media, qualities and what they select
    tarvisk memory [WIDTH] [options]          memory the library needs for a set-up
    tarvisk table NNN [R G B]                 inspect a data table of the library
    tarvisk chart FILE.png [WIDTH HEIGHT]     write the bundled test chart
    tarvisk demo [--out DIR] [--force]        print the chart on several set-ups
    tarvisk --version

    tarvisk COMMAND --help shows the options of a command, and
    tarvisk COMMAND --version the versions of the program and library.

EXIT STATUS
    0 success, 1 bad command line, 2 unreadable or damaged input image
    (or a document without Ghostscript to render it),
    3 configuration refused by the library, 4 printing failed, 5 output
    could not be written (also: an output directory that is not empty,
    without --force).
)";

// The longest of the texts, and the one that states file formats other programs may rely on. For a
// dye with 4 levels the PGM rule gives maxval 3: paper (level 0) is stored as 3 and the fullest
// drop (level 3) as 0. The --fit sizes are the sheet less 0.25 inch on each side: letter 8.5 x 11
// becomes 8 x 10.5, which is 2400 x 3150 pixels at 300 dpi. The input formats have to agree with
// those LoadEveryPage in image_io.cpp recognises. Quotes inside the examples need no escaping in a
// raw literal.
inline constexpr const char* kHelpPrint = R"(NAME
    tarvisk print - halftone an image exactly as a printer driver would

SYNOPSIS
    tarvisk print INPUT -o OUTDIR [options]

DESCRIPTION
    Reads INPUT: PNG, JPEG, TIFF (RGB, CMYK or gray, 8 or 16 bits, every
    page), PNM (PBM, PGM, PPM, plain or binary, any maxval, every image of
    a stream of them), PAM with tuple type RGB, GRAYSCALE, BLACKANDWHITE
    or CMYK, or a PDF or PostScript document, rendered page by page by
    Ghostscript (gs, with -dSAFER) at the input resolution.  The format is
    told by the content, not the name; INPUT - reads standard input, a
    file or a pipe.  For every page it applies the
    configuration through NxSetConfiguration, feeds the rows band by band
    through the library's callbacks and writes into OUTDIR (the names begin
    with pageN- when the input has several pages, or --pages is given):
      dyeN-K.pbm ...   one PBM per two-level dye (set bit = dot),
      dyeN-C.pgm ...   one PGM per multi-level dye, ink dark as a viewer
                       shows it: maxval = levels - 1 and each sample holds
                       value = maxval - level (maxval = paper, 0 = fullest drop),
      preview.png      the printed page simulated: each dot as its ink on
                       white paper, inks mixed subtractively; an sRGB PNG
                       that states its resolution,
      report.json      one for all pages, in JSON: its schemaVersion, the
                       program's and library's versions, the command line,
                       and per page the file's size and the printed size
                       (with --fit, where the picture lies on the page), the
                       configuration as applied, method and kernel per plane,
                       NxMemoryReq, ink coverage per dye, and the seconds
                       spent reading, in the library, on the preview and
                       writing.
    A CMYK PAM, TIFF or JPEG is fed as KCMY input, a palette PNG as
    palette-index input.  An ICC profile the file embeds (PNG iCCP, JPEG
    APP2, TIFF) brings RGB, gray and palette colours to sRGB with Little
    CMS first (perceptual intent); CMYK stays device CMYK, the values as
    they are, whatever its profile.  The summary says which.
    Each file is written under a temporary name in OUTDIR and renamed into
    place once complete; a failed write leaves nothing behind.  An OUTDIR
    that holds anything is refused (exit 5) unless --force; a symbolic link
    where a result goes is refused, never followed.

OPTIONS
    -o, --output DIR           output directory (created when missing); -
                               streams the planes on standard output instead,
                               for a pipe: every page's dyes one after another
                               in dye order, each the PBM or PGM its file would
                               be (netpbm's multi-image stream); no preview and
                               no report.json, the summary goes to standard
                               error, and --report json is refused
    --force                    print into an OUTDIR that is not empty: first
                               remove the files tarvisk writes there
                               (dyeN-*.pbm, dyeN-*.pgm, preview.png,
                               report.json, each with or without pageN-
                               before it), and nothing else
    --product P                product code or name (default 8, Ivrel); see 'tarvisk info'
    --media M                  media code or name (default plain)
    --quality Q                best, normal (default) or draft
    --halftoning H             auto (default), scatter or pattern
    --intensity N              -2 lightest .. 2 darkest (default 0)
    --color-temperature N      -2 .. 2 (default 0)
    --tone N                   -2 .. 2 (default 0)
    --saturation N             -2 .. 2 (default 0)
    --gain N                   -2 .. 2 (default 0)
    --gray                     print the input as gray
    --force-gray-plain         on plain media: gray with the clustered matrix
    --dyes k|kcmy|six          dye set (default kcmy; six on product 12)
    --levels L                 levels of every dye (2..8; default from the product)
    --k-levels L, --c-levels L levels of black / of the colour dyes
    --resolution XxY           output resolution of every dye (default 600x600;
                               six dyes 600x300; split mode on product 20:
                               black 600x600, colours 300x300 at 4 levels)
    --k-resolution XxY, --c-resolution XxY
    --dye-calibration N        measured amount of the colour dyes (-1: none)
    --input-resolution XxY     resolution of the input pixels (default: what the
                               file states, PNG pHYs or JPEG density, when the
                               dyes print from it; otherwise 300x300)
    --input-format F           rgb24 (default), planar, index8 or kcmy
    --fit letter|a4|none       scale the image, keeping its aspect ratio, to the
                               largest size inside the page less 0.25 in margins
                               (letter 8 x 10.5 in, A4 7.77 x 11.19 in) at the
                               input resolution, turned to landscape when it
                               prints larger so, centred on the whole page (the
                               planes are the page); none (default) prints it as is
    --report text|json         what goes to standard output: a summary in words
                               (default) or the report itself
    --band-height N            input rows per NxHalfToneBand call (default 64)
    --release                  answer QueryRelease with 1 (tables unlocked per row)
    --no-skip                  never hand white rows to NxSkipWhiteSpace
    --pages N, --pages N-M, --pages N-
                               print only these pages of the input
    -q, --quiet                no progress bar and no summary
    -h, --help                 this text;  --version: the versions
    Options take their value as --name VALUE or --name=VALUE, before or
    after INPUT; -- ends the options (for an INPUT that begins with -).

EXAMPLES
    tarvisk print photo.jpg -o out/photo --fit letter
    tarvisk print chart.png -o out/glossy --media glossy --quality best
    convert scan.tif ppm:- | tarvisk print - -o out/scan
    tarvisk print chart.png -o out/draft --product "Two PC Jostrel" --quality draft --dyes k
    tarvisk print manual.pdf -o out/manual --pages 2-3 --input-resolution 150x150
)";

// The only command text here without an argument or option in its synopsis. kHelpPrint sends the
// reader to this command for the codes and names that --product takes, so the two texts depend on
// each other: if the listing moved to another command, the pointer in kHelpPrint would have to
// follow.
inline constexpr const char* kHelpInfo = R"(NAME
    tarvisk info - list products, media and qualities and what they select

SYNOPSIS
    tarvisk info

DESCRIPTION
    Prints the product and media codes with their names, and for every
    supported product, quality and media column the halftone method, colour
    table and tone tables that the library's selection table chooses.
)";

// The default width is derived: 8.5 inches of letter paper at 300 dpi is 2550 pixels. WIDTH counts
// input pixels, not output dots, so a higher output resolution is given by the print options and
// not by a larger WIDTH. Those options are not repeated here, which leaves kHelpPrint as the one
// place that describes them.
inline constexpr const char* kHelpMemory = R"(NAME
    tarvisk memory - memory the library needs for a set-up (NxMemoryReq)

SYNOPSIS
    tarvisk memory [WIDTH] [print options]

DESCRIPTION
    Reports the bytes NxMemoryReq counts for rows of WIDTH input pixels
    (default 2550, a letter page at 300 dpi) with the set-up the print
    options describe: row buffers, diffusion rows, matrix, noise table and
    palette.
)";

// R G B stand in one pair of brackets because they are given together or not at all, and by this
// text they matter for a colour table only; the other kinds of table are summarised without them.
// NNN is outside the brackets and so is required. The same synopsis stands in kHelpMain.
inline constexpr const char* kHelpTable = R"(NAME
    tarvisk table - inspect one of the library's data tables

SYNOPSIS
    tarvisk table NNN [R G B]

DESCRIPTION
    Prints the table's kind, size and descriptor and a readable summary: a
    threshold matrix as numbers, a tone table's bands, a noise table's
    arrays, a colour table's node for the colour R G B, each 0..255
    (default a few colours).
)";

// The default size and the inches belong together: 2400 / 300 = 8 and 1800 / 300 = 6, so a change
// to one number needs the others changed too. The text holds percent signs, so it has to be
// printed as data, for example with fputs or as the argument of a %s; used as a printf format
// itself, it would be misread as conversions.
inline constexpr const char* kHelpChart = R"(NAME
    tarvisk chart - write the bundled test chart

SYNOPSIS
    tarvisk chart FILE.png [WIDTH HEIGHT]

DESCRIPTION
    Draws gray and colour ramps, flat patches from 1 % to 100 %, a smooth
    photographic field and fine lines (default 2400 x 1800 pixels, 8 x 6
    inches at 300 dpi).
)";

// The directory option is spelled --out here, while print has -o and --output, so wording cannot
// be copied from one text to the other unchanged. The rules for a directory that is not empty
// follow those of print: refused with exit 5, and with --force only the program's own earlier
// results are removed. Whoever changes that rule has to keep this text, kHelpPrint and the exit
// list in kHelpMain in step.
inline constexpr const char* kHelpDemo = R"(NAME
    tarvisk demo - print the test chart on several set-ups

SYNOPSIS
    tarvisk demo [--out DIR] [--force]

DESCRIPTION
    Prints the chart on plain Normal, glossy Best, Draft, six dyes and the
    split-resolution set-up into DIR (default out/demo), one folder each with
    its planes, preview.png and report.json.  A directory that cannot be
    created is an output error (exit 5), and so is a DIR that is not empty
    unless --force, which removes only what the demo wrote there before.
)";

}  // namespace cli
