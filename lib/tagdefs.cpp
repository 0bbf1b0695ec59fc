// The standard tag table, its value tables, the field types and the
// user-comment character codes.
#include "exif.h"

// Holds the constant tables that turn Exif numbers into names, sizes and readable texts; nothing
// here runs. A tag number leads to a row of tags, which gives the expected type and count, the
// display level, the names and, for many coded values, a pointer to a value table. A type number
// leads to a row of ftypes with the bytes per element, so a value's length is count times size:
// three rationals take 24 bytes. The row with type 0 ends ftypes and the row with a null code ends
// ucomment, so both must stay last.
const fieldtype ftypes[] = {
    {TIFF_BYTE, "byte", 1},
    {TIFF_ASCII, "ascii", 1},
    {TIFF_SHORT, "short", 2},
    {TIFF_LONG, "long", 4},
    {TIFF_RATIONAL, "rational", 8},
    {TIFF_SBYTE, "sbyte", 1},
    {TIFF_UNDEFINED, "undefined", 1},
    {TIFF_SSHORT, "sshort", 2},
    {TIFF_SLONG, "slong", 4},
    {TIFF_SRATIONAL, "srational", 8},
    {TIFF_FLOAT, "float", 4},
    {TIFF_DOUBLE, "double", 8},
    {0, "unknown", 0},
};

// Codes are 8 bytes, padded with NULs.
const commentcode ucomment[] = {
    {TIFF_ASCII, "ASCII\0\0\0"},
    {TIFF_UNDEFINED, "JIS\0\0\0\0\0"},
    {TIFF_UNDEFINED, "UNICODE\0"},
    {TIFF_UNDEFINED, "\0\0\0\0\0\0\0\0"},
    {TIFF_UNDEFINED, nullptr},
};

// Value tables: rows in match order, ended by the fallback row (-1).

constexpr valdesc compresss[] = {
    {1, "Uncompressed"},
    {6, "JPEG Compression (Thumbnail)"},
    {-1, "Unknown"},
};

// TIFF knows more photometric codes than these two; another one, such as 1 for grayscale, reads as
// Unknown.
constexpr valdesc pixelcomps[] = {
    {2, "RGB"},
    {6, "YCbCr"},
    {-1, "Unknown"},
};

// The text names the side where the first stored row lies, then the side of the first column. With
// codes 5 to 8 the first row is at the left or right, so width and height swap for viewing: 6,
// "Right-Hand, Top", needs a quarter turn clockwise.
constexpr valdesc orients[] = {
    {1, "Top, Left-Hand"},
    {2, "Top, Right-Hand"},
    {3, "Bottom, Right-Hand"},
    {4, "Bottom, Left-Hand"},
    {5, "Left-Hand, Top"},
    {6, "Right-Hand, Top"},
    {7, "Right-Hand, Bottom"},
    {8, "Left-Hand, Bottom"},
    {-1, "Unknown"},
};

// Chunky keeps the components of a pixel together, as in RGBRGB; planar stores each component in a
// plane of its own.
constexpr valdesc planarconfigs[] = {
    {1, "Chunky Format"},
    {2, "Planar Format"},
    {-1, "Unknown"},
};

// Shared by the image resolution unit (0x0128) and the focal plane unit (0xA210), so a change
// shows in both. The texts are unit suffixes rather than phrases: 2 is the inch and 3 the
// centimeter.
constexpr valdesc resunits[] = {
    {2, "i"},
    {3, "cm"},
    {-1, ""},
};

// The tag holds two numbers, the horizontal and the vertical subsampling. Both listed formats have
// 2 as the first, so the keys fit the second: the pair 2, 1 is 4:2:2 and the pair 2, 2 is 4:2:0.
// Looking up the first number would give 4:2:0 for both.
constexpr valdesc chromratios[] = {
    {1, "YCbCr4:2:2"},
    {2, "YCbCr4:2:0"},
    {-1, "Unknown"},
};

// Centered puts a chroma sample midway between the luma samples it covers; Co-Sited puts it on the
// first of them.
constexpr valdesc chrompos[] = {
    {1, "Centered"},
    {2, "Co-Sited"},
    {-1, "Unknown"},
};

// 0 has a row of its own, so a stored "Not Defined" stays apart from codes above 8, which read as
// Unknown.
constexpr valdesc expprogs[] = {
    {0, "Not Defined"},
    {1, "Manual"},
    {2, "Normal Program"},
    {3, "Aperture Priority"},
    {4, "Shutter Priority"},
    {5, "Creative"},
    {6, "Action"},
    {7, "Portrait Mode"},
    {8, "Landscape Mode"},
    {-1, "Unknown"},
};

// Keyed by one byte, while the tag holds four, one for each component in turn. The bytes 1, 2, 3,
// 0 read Y, Cb, Cr, Does Not Exist; the four taken together as one number would match no row.
constexpr valdesc compconfig[] = {
    {0, "Does Not Exist"},
    {1, "Y"},
    {2, "Cb"},
    {3, "Cr"},
    {4, "R"},
    {5, "G"},
    {6, "B"},
    {-1, "Unknown"},
};

// A stored 0 and an unlisted code such as 7 give the same text, so the text alone cannot tell them
// apart. 255 is a real code, not the fallback.
constexpr valdesc metermodes[] = {
    {0, "Unknown"},
    {1, "Average"},
    {2, "Center Weighted Average"},
    {3, "Spot"},
    {4, "Multi Spot"},
    {5, "Pattern"},
    {6, "Partial"},
    {255, "Other"},
    {-1, "Unknown"},
};

// Codes 5 to 8, 16 and 25 to 254 have no row and read as Unknown, the same text as a stored 0. The
// daylight illuminants do not run in order of color temperature: D50 is 23, after D75 at 22.
constexpr valdesc lightsrcs[] = {
    {0, "Unknown"},
    {1, "Daylight"},
    {2, "Fluorescent"},
    {3, "Tungsten"},
    {4, "Flash"},
    {9, "Fine Weather"},
    {10, "Cloudy Weather"},
    {11, "Shade"},
    {12, "Daylight Fluorescent"},
    {13, "Day White Fluorescent"},
    {14, "Cool White Fluorescent"},
    {15, "White Fluorescent"},
    {17, "Standard Light A"},
    {18, "Standard Light B"},
    {19, "Standard Light C"},
    {20, "D55"},
    {21, "D65"},
    {22, "D75"},
    {23, "D50"},
    {24, "ISO Studio Tungsten"},
    {255, "Other"},
    {-1, "Unknown"},
};

// The flash value packs several answers into one number, so its row in tags has no value table and
// each part has a table here. Keys are the bits masked but not shifted down. Bit 0 is this
// table's. The value 93 is 64 + 24 + 4 + 1 and reads Flash, Return Not Detected, Auto and Red-Eye
// Reduce.
constexpr valdesc flash_fire[] = {
    {0, "No Flash"},
    {1, "Flash"},
    {-1, "Unknown"},
};

// Bits 1 and 2, mask 6. A masked 0 means the camera cannot detect the return; it has no row, so
// looking it up gives Unknown.
constexpr valdesc flash_return[] = {
    {4, "Return Not Detected"},
    {6, "Return Detected"},
    {-1, "Unknown"},
};

// Bits 3 and 4, mask 24. 8 forces the flash on and 16 forces it off, yet both read Compulsory; the
// text from flash_fire tells the two apart.
constexpr valdesc flash_mode[] = {
    {8, "Compulsory"},
    {16, "Compulsory"},
    {24, "Auto"},
    {-1, "Unknown"},
};

// Bit 5, mask 32. The bit is set when the camera has no flash, so a clear bit is the usual case
// and has no row.
constexpr valdesc flash_func[] = {
    {32, "No Flash Function"},
    {-1, "Unknown"},
};

// Bit 6, mask 64. A clear bit means no red-eye reduction or an unknown state, and gets the
// fallback text.
constexpr valdesc flash_redeye[] = {
    {64, "Red-Eye Reduce"},
    {-1, "Unknown"},
};

// 65535 must be looked up as an unsigned number: read as a signed 16-bit value it would be -1, the
// key of the fallback row.
constexpr valdesc colorspcs[] = {
    {1, "sRGB"},
    {65535, "Uncalibrated"},
    {-1, "Unknown"},
};

// Not Defined is 1 here, not 0 as in expprogs, and code 6 has no row.
constexpr valdesc imgsensors[] = {
    {1, "Not Defined"},
    {2, "One-Chip Color Area"},
    {3, "Two-Chip Color Area"},
    {4, "Three-Chip Color Area"},
    {5, "Color Sequential Area"},
    {7, "Trilinear"},
    {8, "Color Sequential Linear"},
    {-1, "Unknown"},
};

// Keyed by the single byte of the FileSource value. Row 0xA300 holds no pointer to this table, so
// code that wants these texts must name it.
constexpr valdesc filesrcs[] = {
    {0, "Other"},
    {1, "Scanner (Transparent)"},
    {2, "Scanner (Reflex)"},
    {3, "Digital Still Camera"},
    {-1, "Unknown"},
};

// Exif defines 1 alone, for a picture taken directly by a camera; another value reads as Unknown.
constexpr valdesc scenetypes[] = {
    {1, "Directly Photographed"},
    {-1, "Unknown"},
};

// Custom marks special processing of the picture data, after which a reader is expected to hold
// back further adjustment.
constexpr valdesc customrend[] = {
    {0, "Normal"},
    {1, "Custom"},
    {-1, "Unknown"},
};

// Auto Bracket marks a frame from a series shot at different exposures.
constexpr valdesc expmode[] = {
    {0, "Auto"},
    {1, "Manual"},
    {2, "Auto Bracket"},
    {-1, "Unknown"},
};

// Maker codes do not carry over: 1 is Manual here but Auto in panasonic_whitebal, so a raw value
// must be looked up in the table of its own tag.
constexpr valdesc whitebal[] = {
    {0, "Auto"},
    {1, "Manual"},
    {-1, "Unknown"},
};

// These codes differ from those in expprogs, though the subjects overlap: portrait is 2 here and 7
// there.
constexpr valdesc scenecaptypes[] = {
    {0, "Standard"},
    {1, "Landscape"},
    {2, "Portrait"},
    {3, "Night Scene"},
    {-1, "Unknown"},
};

// Grouped by direction, then by strength: 1 and 2 raise the gain, 3 and 4 lower it.
constexpr valdesc gainctrl[] = {
    {0, "None"},
    {1, "Low Gain Up"},
    {2, "High Gain Up"},
    {3, "Low Gain Down"},
    {4, "High Gain Down"},
    {-1, "Unknown"},
};

// Shared by contrast and sharpness, so the texts must suit both.
constexpr valdesc processrange[] = {
    {0, "Normal"},
    {1, "Soft"},
    {2, "Hard"},
    {-1, "Unknown"},
};

// Same codes as processrange with other words: 2 reads High for saturation but Hard for contrast.
constexpr valdesc saturate[] = {
    {0, "Normal"},
    {1, "Low"},
    {2, "High"},
    {-1, "Unknown"},
};

// A stored 0 means unknown in Exif and needs no row, since the fallback text says the same.
constexpr valdesc subjdist[] = {
    {1, "Macro"},
    {2, "Close View"},
    {3, "Distant View"},
    {-1, "Unknown"},
};

// Which kinds of sensitivity the picture records; ISOSpeedRatings holds
// one of them.
constexpr valdesc senstypes[] = {
    {0, "Unknown"},
    {1, "Standard Output Sensitivity"},
    {2, "Recommended Exposure Index"},
    {3, "ISO Speed"},
    {4, "Standard Output Sensitivity and Recommended Exposure Index"},
    {5, "Standard Output Sensitivity and ISO Speed"},
    {6, "Recommended Exposure Index and ISO Speed"},
    {7, "Standard Output Sensitivity, Recommended Exposure Index and ISO Speed"},
    {-1, "Unknown"},
};

constexpr valdesc compimages[] = {
    {0, "Unknown"},
    {1, "Not a Composite Image"},
    {2, "General Composite Image"},
    {3, "Composite Image Captured While Shooting"},
    {-1, "Unknown"},
};

const tagdef tags[] = {
    {0x0100, 0, 1, LEVEL_IMAGE, "ImageWidth", "Image Width", nullptr},
    {0x0101, 0, 1, LEVEL_IMAGE, "ImageLength", "Image Height", nullptr},
    {0x0102, TIFF_SHORT, 3, LEVEL_IMAGE, "BitsPerSample", "Number of Bits Per Component", nullptr},
    {0x0103, TIFF_SHORT, 1, LEVEL_IMAGE, "Compression", "Compression Scheme", compresss},
    {0x0106, TIFF_SHORT, 1, LEVEL_IMAGE, "PhotometricInterpretation", "Pixel Composition", pixelcomps},
    {0x010A, 0, 0, LEVEL_UNKNOWN, "FillOrder", nullptr, nullptr},
    {0x010D, 0, 0, LEVEL_UNKNOWN, "DocumentName", nullptr, nullptr},
    {0x010E, TIFF_ASCII, 0, LEVEL_UNKNOWN, "ImageDescription", "Title", nullptr},
    {0x010F, TIFF_ASCII, 0, LEVEL_CAMERA, "Make", "Equipment Make", nullptr},
    {0x0110, TIFF_ASCII, 0, LEVEL_CAMERA, "Model", "Camera Model", nullptr},
    {0x0111, 0, 0, LEVEL_VERBOSE, "StripOffsets", "Image Data Location", nullptr},
    {0x0112, TIFF_SHORT, 1, LEVEL_IMAGE, "Orientation", "Image Orientation", orients},
    {0x0115, TIFF_SHORT, 1, LEVEL_VERBOSE, "SamplesPerPixel", "Number of Components", nullptr},
    {0x0116, 0, 1, LEVEL_VERBOSE, "RowsPerStrip", "Number of Rows Per Strip", nullptr},
    {0x0117, 0, 0, LEVEL_VERBOSE, "StripByteCounts", "Bytes per Compressed Strip", nullptr},
    {0x011A, TIFF_RATIONAL, 1, LEVEL_IMAGE, "XResolution", "Horizontal Resolution", nullptr},
    {0x011B, TIFF_RATIONAL, 1, LEVEL_IMAGE, "YResolution", "Vertical Resolution", nullptr},
    {0x011C, TIFF_SHORT, 1, LEVEL_IMAGE, "PlanarConfiguration", "Image Data Arrangement", planarconfigs},
    {0x0128, TIFF_SHORT, 1, LEVEL_VERBOSE, "ResolutionUnit", "Resolution Unit", resunits},
    {0x012D, TIFF_SHORT, 0, LEVEL_VERBOSE, "TransferFunction", "Transfer Function", nullptr},
    {0x0131, TIFF_ASCII, 0, LEVEL_CAMERA, "Software", "Camera Software", nullptr},
    {0x0132, TIFF_ASCII, 20, LEVEL_IMAGE, "DateTime", "Image Created", nullptr},
    {0x013B, TIFF_ASCII, 0, LEVEL_CAMERA, "Artist", "Photographer", nullptr},
    {0x013E, TIFF_RATIONAL, 2, LEVEL_IMAGE, "WhitePoint", "White Point Chromaticity", nullptr},
    {0x013F, TIFF_RATIONAL, 6, LEVEL_VERBOSE, "PrimaryChromaticities", "Chromaticities of Primary Colors", nullptr},
    {0x0156, 0, 0, LEVEL_UNKNOWN, "TransferRange", nullptr, nullptr},
    {0x0200, 0, 0, LEVEL_UNKNOWN, "JPEGProc", nullptr, nullptr},
    {0x0201, TIFF_LONG, 1, LEVEL_VERBOSE, "JPEGInterchangeFormat", "Offset to JPEG SOI", nullptr},
    {0x0202, TIFF_LONG, 1, LEVEL_VERBOSE, "JPEGInterchangeFormatLength", "Bytes of JPEG Data", nullptr},
    {0x0211, TIFF_RATIONAL, 3, LEVEL_VERBOSE, "YCbCrCoefficients", "Color Space Xform Matrix Coeff's", nullptr},
    {0x0212, TIFF_SHORT, 2, LEVEL_VERBOSE, "YCbCrSubSampling", "Chrominance Comp Samp Ratio", chromratios},
    {0x0213, TIFF_SHORT, 1, LEVEL_VERBOSE, "YCbCrPositioning", "Chrominance Comp Positioning", chrompos},
    {0x0214, TIFF_RATIONAL, 6, LEVEL_VERBOSE, "ReferenceBlackWhite", "Black and White Ref Point Values", nullptr},
    {0x828D, 0, 0, LEVEL_UNKNOWN, "CFARepeatPatternDim", nullptr, nullptr},
    {0x828E, 0, 0, LEVEL_UNKNOWN, "CFAPattern", nullptr, nullptr},
    {0x828F, 0, 0, LEVEL_UNKNOWN, "BatteryLevel", nullptr, nullptr},
    {0x8298, TIFF_ASCII, 0, LEVEL_UNKNOWN, "Copyright", "Copyright", nullptr},
    {0x829A, TIFF_RATIONAL, 1, LEVEL_IMAGE, "ExposureTime", "Exposure Time", nullptr},
    {0x829D, TIFF_RATIONAL, 1, LEVEL_IMAGE, "FNumber", "F-Number", nullptr},
    {0x83BB, 0, 0, LEVEL_UNKNOWN, "IPTC/NAA", nullptr, nullptr},
    {0x8769, TIFF_LONG, 1, LEVEL_VERBOSE, "ExifOffset", "Exif IFD Pointer", nullptr},
    {0x8773, 0, 0, LEVEL_UNKNOWN, "InterColorProfile", nullptr, nullptr},
    {0x8822, TIFF_SHORT, 1, LEVEL_IMAGE, "ExposureProgram", "Exposure Program", expprogs},
    {0x8824, TIFF_ASCII, 0, LEVEL_CAMERA, "SpectralSensitivity", "Spectral Sensitivity", nullptr},
    {0x8825, TIFF_LONG, 1, LEVEL_UNKNOWN, "GPSInfo", "GPS Info IFD Pointer", nullptr},
    {0x8827, TIFF_SHORT, 0, LEVEL_IMAGE, "ISOSpeedRatings", "ISO Speed Rating", nullptr},
    {0x8830, TIFF_SHORT, 1, LEVEL_VERBOSE, "SensitivityType", "Sensitivity Type", senstypes},
    {0x8831, TIFF_LONG, 1, LEVEL_VERBOSE, "StandardOutputSensitivity", "Standard Output Sensitivity", nullptr},
    {0x8832, TIFF_LONG, 1, LEVEL_VERBOSE, "RecommendedExposureIndex", "Recommended Exposure Index", nullptr},
    {0x8833, TIFF_LONG, 1, LEVEL_VERBOSE, "ISOSpeed", "ISO Speed Value", nullptr},
    {0x8834, TIFF_LONG, 1, LEVEL_VERBOSE, "ISOSpeedLatitudeyyy", "ISO Speed Latitude yyy", nullptr},
    {0x8835, TIFF_LONG, 1, LEVEL_VERBOSE, "ISOSpeedLatitudezzz", "ISO Speed Latitude zzz", nullptr},
    {0x8828, TIFF_UNDEFINED, 0, LEVEL_CAMERA, "OECF", "Opto-Electric Conversion Factor", nullptr},
    {0x9000, TIFF_UNDEFINED, 4, LEVEL_VERBOSE, "ExifVersion", "Exif Version", nullptr},
    {0x9003, TIFF_ASCII, 20, LEVEL_VERBOSE, "DateTimeOriginal", "Image Generated", nullptr},
    {0x9004, TIFF_ASCII, 20, LEVEL_VERBOSE, "DateTimeDigitized", "Image Digitized", nullptr},
    {0x9010, TIFF_ASCII, 7, LEVEL_IMAGE, "OffsetTime", "Image Created Time Zone", nullptr},
    {0x9011, TIFF_ASCII, 7, LEVEL_VERBOSE, "OffsetTimeOriginal", "Image Generated Time Zone", nullptr},
    {0x9012, TIFF_ASCII, 7, LEVEL_VERBOSE, "OffsetTimeDigitized", "Image Digitized Time Zone", nullptr},
    {0x9101, TIFF_UNDEFINED, 4, LEVEL_VERBOSE, "ComponentsConfiguration", "Meaning of Each Comp", compconfig},
    {0x9102, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "CompressedBitsPerPixel", "Image Compression Mode", nullptr},
    {0x9201, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "ShutterSpeedValue", "Shutter Speed", nullptr},
    {0x9202, TIFF_RATIONAL, 1, LEVEL_IMAGE, "ApertureValue", "Lens Aperture", nullptr},
    {0x9203, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "BrightnessValue", "Brightness", nullptr},
    {0x9204, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "ExposureBiasValue", "Exposure Bias", nullptr},
    {0x9205, TIFF_RATIONAL, 1, LEVEL_LENS, "MaxApertureValue", "Maximum Lens Aperture", nullptr},
    {0x9206, TIFF_RATIONAL, 1, LEVEL_IMAGE, "SubjectDistance", "Subject Distance", nullptr},
    {0x9207, TIFF_SHORT, 1, LEVEL_IMAGE, "MeteringMode", "Metering Mode", metermodes},
    {0x9208, TIFF_SHORT, 1, LEVEL_IMAGE, "LightSource", "Light Source", lightsrcs},
    {0x9209, TIFF_SHORT, 1, LEVEL_IMAGE, "Flash", "Flash", nullptr},
    {0x920A, TIFF_RATIONAL, 1, LEVEL_IMAGE, "FocalLength", "Focal Length", nullptr},
    {0x9214, TIFF_SHORT, 0, LEVEL_VERBOSE, "SubjectArea", "Subject Area", nullptr},
    {0x927C, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "MakerNote", "Manufacturer Notes", nullptr},
    {0x9286, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "UserComment", "Comment", nullptr},
    {0x9290, TIFF_ASCII, 0, LEVEL_VERBOSE, "SubsecTime", "DateTime Second Fraction", nullptr},
    {0x9291, TIFF_ASCII, 0, LEVEL_VERBOSE, "SubsecTimeOrginal", "DateTimeOriginal Second Fraction", nullptr},
    {0x9292, TIFF_ASCII, 0, LEVEL_VERBOSE, "SubsecTimeDigitized", "DateTimeDigitized Second Fraction", nullptr},
    {0x9400, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "Temperature", "Ambient Temperature", nullptr},
    {0x9401, TIFF_RATIONAL, 1, LEVEL_IMAGE, "Humidity", "Relative Humidity", nullptr},
    {0x9402, TIFF_RATIONAL, 1, LEVEL_IMAGE, "Pressure", "Air Pressure", nullptr},
    {0x9403, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "WaterDepth", "Water Depth", nullptr},
    {0x9404, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "Acceleration", "Acceleration", nullptr},
    {0x9405, TIFF_SRATIONAL, 1, LEVEL_IMAGE, "CameraElevationAngle", "Camera Elevation Angle", nullptr},
    {0x9C9B, TIFF_BYTE, 0, LEVEL_IMAGE, "XPTitle", "Title (Windows)", nullptr},
    {0x9C9C, TIFF_BYTE, 0, LEVEL_IMAGE, "XPComment", "Comment (Windows)", nullptr},
    {0x9C9D, TIFF_BYTE, 0, LEVEL_CAMERA, "XPAuthor", "Author (Windows)", nullptr},
    {0x9C9E, TIFF_BYTE, 0, LEVEL_IMAGE, "XPKeywords", "Keywords (Windows)", nullptr},
    {0x9C9F, TIFF_BYTE, 0, LEVEL_IMAGE, "XPSubject", "Subject (Windows)", nullptr},
    {0xA000, TIFF_UNDEFINED, 4, LEVEL_UNKNOWN, "FlashPixVersion", "Supported FlashPix Version", nullptr},
    {0xA001, TIFF_SHORT, 1, LEVEL_IMAGE, "ColorSpace", "Color Space Information", colorspcs},
    {0xA002, 0, 1, LEVEL_IMAGE, "PixelXDimension", "Image Width", nullptr},
    {0xA003, 0, 1, LEVEL_IMAGE, "PixelYDimension", "Image Height", nullptr},
    {0xA004, TIFF_ASCII, 13, LEVEL_UNKNOWN, "RelatedSoundFile", "Related Audio File", nullptr},
    {0xA005, TIFF_LONG, 1, LEVEL_UNKNOWN, "InteroperabilityOffset", "Interoperability IFD Pointer", nullptr},
    {0xA20B, TIFF_RATIONAL, 1, LEVEL_IMAGE, "FlashEnergy", "Flash Energy", nullptr},
    {0xA20C, TIFF_UNDEFINED, 0, LEVEL_VERBOSE, "SpatialFrequencyResponse", "Spatial Frequency Response", nullptr},
    {0xA20E, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "FocalPlaneXResolution", "Focal Plane Horiz Resolution", nullptr},
    {0xA20F, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "FocalPlaneYResolution", "Focal Plane Vert Resolution", nullptr},
    {0xA210, TIFF_SHORT, 1, LEVEL_VERBOSE, "FocalPlaneResolutionUnit", "Focal Plane Res Unit", resunits},
    {0xA214, TIFF_SHORT, 2, LEVEL_VERBOSE, "SubjectLocation", "Subject Location", nullptr},
    {0xA215, TIFF_RATIONAL, 1, LEVEL_IMAGE, "ExposureIndex", "Exposure Index", nullptr},
    {0xA217, TIFF_SHORT, 1, LEVEL_CAMERA, "SensingMethod", "Sensing Method", imgsensors},
    {0xA300, TIFF_UNDEFINED, 1, LEVEL_VERBOSE, "FileSource", "File Source", nullptr},
    {0xA301, TIFF_UNDEFINED, 1, LEVEL_VERBOSE, "SceneType", "Scene Type", scenetypes},
    {0xA302, TIFF_UNDEFINED, 0, LEVEL_CAMERA, "CFAPattern", "Color Filter Array Pattern", nullptr},
    {0xA401, TIFF_SHORT, 1, LEVEL_IMAGE, "CustomRendered", "Rendering", customrend},
    {0xA402, TIFF_SHORT, 1, LEVEL_IMAGE, "ExposureMode", "Exposure Mode", expmode},
    {0xA403, TIFF_SHORT, 1, LEVEL_IMAGE, "WhiteBalance", "White Balance", whitebal},
    {0xA404, TIFF_RATIONAL, 1, LEVEL_IMAGE, "DigitalZoomRatio", "Digital Zoom Ratio", nullptr},
    {0xA405, TIFF_SHORT, 1, LEVEL_LENS, "FocalLenIn35mmFilm", "Focal Length (35mm Equiv)", nullptr},
    {0xA406, TIFF_SHORT, 1, LEVEL_IMAGE, "SceneCaptureType", "Scene Capture Type", scenecaptypes},
    {0xA407, TIFF_SHORT, 1, LEVEL_IMAGE, "GainControl", "Gain Control", gainctrl},
    {0xA408, TIFF_SHORT, 1, LEVEL_IMAGE, "Contrast", "Contrast", processrange},
    {0xA409, TIFF_SHORT, 1, LEVEL_IMAGE, "Saturation", "Saturation", saturate},
    {0xA40A, TIFF_SHORT, 1, LEVEL_IMAGE, "Sharpness", "Sharpness", processrange},
    {0xA40B, TIFF_UNDEFINED, 0, LEVEL_UNKNOWN, "DeviceSettingDescr", "Device Settings", nullptr},
    {0xA40C, TIFF_SHORT, 1, LEVEL_IMAGE, "SubjectDistRange", "Subject Distance Range", subjdist},
    {0xA420, TIFF_ASCII, 33, LEVEL_IMAGE, "ImageUniqueID", "Unique Image ID", nullptr},
    {0xA430, TIFF_ASCII, 0, LEVEL_CAMERA, "CameraOwnerName", "Camera Owner", nullptr},
    {0xA431, TIFF_ASCII, 0, LEVEL_CAMERA, "BodySerialNumber", "Camera Serial Number", nullptr},
    {0xA432, TIFF_RATIONAL, 4, LEVEL_LENS, "LensSpecification", "Lens Focal and Aperture Range", nullptr},
    {0xA433, TIFF_ASCII, 0, LEVEL_LENS, "LensMake", "Lens Make", nullptr},
    {0xA434, TIFF_ASCII, 0, LEVEL_LENS, "LensModel", "Lens Model", nullptr},
    {0xA435, TIFF_ASCII, 0, LEVEL_LENS, "LensSerialNumber", "Lens Serial Number", nullptr},
    {0xA436, TIFF_ASCII, 0, LEVEL_IMAGE, "ImageTitle", "Image Title", nullptr},
    {0xA437, TIFF_ASCII, 0, LEVEL_CAMERA, "Photographer", "Photographer Name", nullptr},
    {0xA438, TIFF_ASCII, 0, LEVEL_CAMERA, "ImageEditor", "Image Editor", nullptr},
    {0xA439, TIFF_ASCII, 0, LEVEL_CAMERA, "CameraFirmware", "Camera Firmware", nullptr},
    {0xA43A, TIFF_ASCII, 0, LEVEL_VERBOSE, "RAWDevelopingSoftware", "Raw Developing Software", nullptr},
    {0xA43B, TIFF_ASCII, 0, LEVEL_VERBOSE, "ImageEditingSoftware", "Image Editing Software", nullptr},
    {0xA43C, TIFF_ASCII, 0, LEVEL_VERBOSE, "MetadataEditingSoftware", "Metadata Editing Software", nullptr},
    {0xA460, TIFF_SHORT, 1, LEVEL_IMAGE, "CompositeImage", "Composite Image", compimages},
    {0xA461, TIFF_SHORT, 2, LEVEL_VERBOSE, "SourceImageNumberOfCompositeImage", "Source Images Used", nullptr},
    {0xA462, TIFF_UNDEFINED, 0, LEVEL_VERBOSE, "SourceExposureTimesOfCompositeImage", "Source Exposure Times", nullptr},
    {0xA500, TIFF_RATIONAL, 1, LEVEL_VERBOSE, "GammaCoefficient", "Gamma Coefficient", nullptr},
    {0xFFFF, 0, 0, LEVEL_UNKNOWN, "Unknown", nullptr, nullptr},
};
