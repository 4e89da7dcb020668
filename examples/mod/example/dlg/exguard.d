// A new dialogue for a second guard, and one more answer for the old one.
BEGIN ~EXGUARD~

IF ~NumTimesTalkedTo(0)~ THEN BEGIN hello
  SAY @10
  IF ~~ THEN REPLY @11 EXIT
END

APPEND ~GUARD~
  IF ~~ THEN BEGIN extra
    SAY @12
    IF ~~ THEN EXIT
  END
END

EXTEND_BOTTOM ~GUARD~ 0
  IF ~~ THEN REPLY @13 GOTO extra
END
